#include <gtest/gtest.h>

#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/setlist/SetlistSongs.h"
#include "TavrinCore/song/PartEnd.h"
#include "TavrinCore/song/PartEndSongs.h"
#include "TavrinCore/song/SongPart.h"

namespace tavrin {

namespace {

SetlistEntry entry(const char* path, std::optional<std::string> title) {
  SetlistEntry e;
  e.path = path;
  e.title = std::move(title);
  return e;
}

}  // namespace

TEST(PartEndSongs, FromTheSetlist) {
  Setlist setlist;
  setlist.entries = {entry("Songs/Opener", std::nullopt), entry("Ballad.zuvoror", ""),
                     entry("/Shared/Old.tavrin.json", "  "), entry("Encore.TVSONG", "Big Finish")};
  const auto ids = [&] {
    std::vector<Uuid> out;
    for (const auto& e : setlist.entries) out.push_back(e.id);
    return out;
  }();

  struct Case {
    const char* name;
    std::optional<int64_t> current;
    std::optional<const char*> next;
    size_t others;
    const char* stopThenNextTag;
  };
  const Case cases[] = {
      {"no song open", std::nullopt, std::nullopt, 4, "\u25A0 \u2192 next song"},
      {"first song", 0, "Ballad", 3, "\u25A0 \u2192 Ballad"},
      {"last song", 3, std::nullopt, 3, "\u25A0 \u2192 next song"},
      {"index outside the list is kept", 7, std::nullopt, 4, "\u25A0 \u2192 next song"},
      {"negative index", -1, "Opener", 4, "\u25A0 \u2192 Opener"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PartEndSongs songs = partEndSongs(&setlist, c.current);
    EXPECT_EQ(songs.current, c.current);
    ASSERT_EQ(songs.entries.size(), 4u);
    // Own titles win unless empty; a title of blanks is still the user's own.
    const std::vector<PartEndSongs::Entry> expected = {
        {ids[0], "Opener"}, {ids[1], "Ballad"}, {ids[2], "  "}, {ids[3], "Big Finish"}};
    EXPECT_EQ(songs.entries, expected);
    EXPECT_EQ(songs.next() ? std::optional<std::string>(songs.next()->title) : std::nullopt,
              c.next ? std::optional<std::string>(*c.next) : std::nullopt);
    EXPECT_EQ(songs.others().size(), c.others);
    EXPECT_EQ(PartEnd::stopThenNext().tag({}, songs), c.stopThenNextTag);
  }
  EXPECT_EQ(PartEnd::stopThenSong(ids[3]).tag({}, partEndSongs(&setlist)),
            "\u25A0 \u2192 Big Finish");

  // Without a setlist there are no songs, but the index is still kept.
  const PartEndSongs none = partEndSongs(nullptr, 2);
  EXPECT_TRUE(none.entries.empty());
  EXPECT_EQ(none.current, 2);
  EXPECT_EQ(partEndSongs(nullptr), PartEndSongs::none());
}

}  // namespace tavrin
