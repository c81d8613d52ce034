#include <gtest/gtest.h>

#include "Fixtures.h"
#include "TavrinCore/platform/FileBookmark.h"
#include "TavrinCore/setlist/SetlistEntry.h"
#include "TavrinCore/song/Song.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::messageOf;

SetlistEntry read(const std::string& text) {
  const json::Value v = json::parse(text);
  return SetlistEntry::decode(json::Reader(v));
}

TEST(SetlistEntry, ReadingFollowsTheRulesOfEachKey) {
  const SetlistEntry plain = read(R"({"path": "A"})");
  EXPECT_EQ(plain.atEnd, SongEnd::stop());
  EXPECT_NE(plain.id, read(R"({"path": "A"})").id);

  EXPECT_EQ(read(R"({"path": "A", "crossfadeSeconds": 3.5})").legacyCrossfadeSeconds, 3.5);
  EXPECT_EQ(read(R"({"path": "A", "crossfadeSeconds": 3.5, "crossfade": {"bars": 2}})")
                .legacyCrossfadeSeconds,
            std::nullopt);
  EXPECT_EQ(read(R"({"path": "A", "crossfadeSeconds": 0})").legacyCrossfadeSeconds, std::nullopt);
  EXPECT_EQ(read(R"({"path": "A", "crossfadeSeconds": -2})").legacyCrossfadeSeconds, std::nullopt);
  EXPECT_EQ(read(R"({"path": "A", "crossfade": {"shape": 1}})").crossfade, std::nullopt);
  EXPECT_EQ(read(R"({"path": "A", "crossfade": {"bars": 99}})").crossfade,
            CrossfadeLength::bars(64));
  EXPECT_FALSE(read(R"({"path": "A", "matchKey": "yes"})").matchKey);
  EXPECT_EQ(read(R"({"path": "A", "backToSongTempo": 0})").backToSongTempo, 1);
  EXPECT_EQ(read(R"({"path": "A", "backToSongTempo": 65})").backToSongTempo, 64);
  EXPECT_EQ(read(R"({"path": "A", "backToSongTempo": "x"})").backToSongTempo, std::nullopt);
  EXPECT_EQ(
      read(R"({"path": "A", "notes": {"": "All", "AAAAAAAA-0000-4000-8000-000000000001": ""}})")
          .notes,
      (std::map<std::string, std::string>{{"", "All"}}));
  EXPECT_FALSE(read(R"({"path": "A", "bookmark": "***"})").bookmark);
  // A bookmark is kept only where it is written again: beside an absolute path.
  EXPECT_EQ(read(R"({"path": "/Shared/A", "bookmark": "Ynl0ZXM="})").bookmark, "bytes");
  const SetlistEntry relative = read(R"({"path": "A", "bookmark": "Ynl0ZXM="})");
  EXPECT_FALSE(relative.bookmark);
  EXPECT_EQ(SetlistEntry::decode(json::Reader(relative.encode())), relative);

  struct Failure {
    const char* json;
    const char* message;
  };
  const Failure failures[] = {
      {R"({"atEnd": "stop"})", "No value associated with key \"path\"."},
      {R"({"path": "A", "matchTempo": "yes"})",
       "Expected a boolean but found a string at matchTempo."},
      {R"({"path": "A", "crossfadeSeconds": "3"})",
       "Expected a number but found a string at crossfadeSeconds."},
      {R"({"path": "A", "notes": {"": 3}})",
       "Expected a string but found a number at notes[\"\"]."},
      {R"({"path": "A", "title": 7})", "Expected a string but found a number at title."},
      {R"({"path": "A", "id": "nope"})",
       "Attempted to decode UUID from invalid UUID string. at id"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.json);
    EXPECT_EQ(messageOf([&] { read(f.json); }), f.message);
  }
}

TEST(SetlistEntry, WritingKeepsLegacySecondsAndBookmarksOnlyWhereTheyBelong) {
  SetlistEntry e = read(R"({"path": "A", "crossfadeSeconds": 3.5})");
  EXPECT_EQ(e.encode()["crossfadeSeconds"], 3.5);
  e.crossfade = CrossfadeLength::bars(2);
  EXPECT_FALSE(e.encode().contains("crossfadeSeconds"));
  e.bookmark = "bytes";
  EXPECT_FALSE(e.encode().contains("bookmark"));  // a relative path never gets one
  e.path = "/Volumes/Songs/A";
  EXPECT_EQ(e.encode()["bookmark"], "Ynl0ZXM=");
  const json::Value written = read(R"({"path": "A"})").encode();
  EXPECT_EQ(written["atEnd"], "stop");
  for (const char* absent : {"title", "matchTempo", "matchKey", "notes", "glance", "crossfade"})
    EXPECT_FALSE(written.contains(absent)) << absent;
}

TEST(SetlistEntry, NotesForTheBandAndForOnePlayer) {
  const Uuid ana = *Uuid::parse("AAAAAAAA-0000-4000-8000-000000000001");
  SetlistEntry e;
  EXPECT_EQ(e.note(ana), "");
  e.notes[""] = "  Watch the drummer\n";
  e.notes[ana.string()] = "Capo 2";
  EXPECT_EQ(e.note(ana), "Watch the drummer \u00B7 Capo 2");
  EXPECT_EQ(e.note(std::nullopt), "Watch the drummer");
  SetlistEntry other;
  other.notes[Uuid::random().string()] = "Not for Ana";
  EXPECT_EQ(other.note(ana), "");
  // Keys are exact texts: a lower-case id is not Ana's.
  SetlistEntry lower;
  lower.notes["aaaaaaaa-0000-4000-8000-000000000001"] = "lost";
  EXPECT_EQ(lower.note(ana), "");
  SetlistEntry spaces;
  spaces.notes[""] = "   ";
  EXPECT_EQ(spaces.note(std::nullopt), "");
  EXPECT_TRUE(e.settingNote("   ", std::nullopt).notes.count("") == 0);
  EXPECT_EQ(e.settingNote(" \u00A0New\u00A0 ", ana).notes.at(ana.string()), "New");
}

TEST(SetlistEntry, TitlesFromTheFolderName) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case cases[] = {{"Songs/Blue Moon.zuvoror", "Blue Moon"},
                        {"Blue Moon.ZUVOROR", "Blue Moon"},
                        {"/x/Blue Moon.tvsong", "Blue Moon"},
                        {"Blue Moon.tavrin.json", "Blue Moon"},
                        {"Blue Moon.TAVRIN.JSON", "Blue Moon.TAVRIN.JSON"},
                        {"Songs/Plain/", "Plain"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SetlistEntry e;
    e.path = c.path;
    EXPECT_EQ(e.defaultTitle(), c.title);
    EXPECT_EQ(e.displayTitle(), c.title);
    e.title = "";
    EXPECT_EQ(e.displayTitle(), c.title);
  }
}

TEST(SetlistEntry, PathsThatClimbOutOfTheShowAreShared) {
  test::TempDir dir;
  const fs::path show = dir / "Show";
  fs::create_directories(show / "Songs" / "Intro");
  fs::create_directories(dir / "Elsewhere" / "Encore");
  fs::create_directory_symlink(dir / "Elsewhere", show / "Linked");
  struct Case {
    std::string path;
    bool shared;
  };
  const Case cases[] = {
      {"Songs/Intro", false},
      {(show / "Songs" / "Intro").string(), false},
      {(dir / "Elsewhere" / "Encore").string(), true},
      {"../Elsewhere/Encore", true},
      {"Songs/../../Elsewhere/Encore", true},
      {"Linked/Encore", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    SetlistEntry e;
    e.path = c.path;
    EXPECT_EQ(e.isShared(show), c.shared);
    EXPECT_EQ(e.folderInsideShow(show).has_value(), !c.shared);
  }
  SetlistEntry itself;
  itself.path = show.string();
  EXPECT_FALSE(itself.folderInsideShow(show));
}

TEST(SetlistEntry, BookmarksFindAMovedFolderOnlyOnThisMachine) {
  test::TempDir dir;
  const fs::path show = dir / "Show";
  const fs::path shared = dir / "Shared";
  fs::create_directories(show);
  fs::create_directories(shared / "Encore");

  SetlistEntry e = SetlistEntry::entry(shared / "Encore", show, SongEnd::stop());
  EXPECT_EQ(e.path, (shared / "Encore").string());
  ASSERT_TRUE(e.bookmark);
  // Still in place: nothing to change.
  EXPECT_FALSE(e.resolvingBookmark(show));

  // Renamed beside itself: found by identity, with a fresh bookmark.
  fs::rename(shared / "Encore", shared / "Encore (final)");
  auto moved = e.resolvingBookmark(show);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->path, (shared / "Encore (final)").string());
  EXPECT_NE(moved->bookmark, e.bookmark);
  EXPECT_EQ(moved->id, e.id);
  // The entry itself is unchanged: only the caller may take the copy.
  EXPECT_EQ(e.path, (shared / "Encore").string());

  // A bookmark made on another computer never repoints by identity.
  auto foreign = *FileBookmark::fromBytes(*e.bookmark);
  foreign.machine = "another-computer";
  SetlistEntry received = e;
  received.bookmark = foreign.bytes();
  EXPECT_FALSE(received.resolvingBookmark(show));

  // Gone entirely: nothing.
  fs::remove_all(shared / "Encore (final)");
  EXPECT_FALSE(e.resolvingBookmark(show));

  // Relative entries hold no bookmark; repointing inside the show drops it.
  fs::create_directories(show / "Songs" / "Intro");
  EXPECT_FALSE(SetlistEntry::entry(show / "Songs" / "Intro", show, SongEnd::stop()).bookmark);
  EXPECT_FALSE(e.repointed(show / "Songs" / "Intro", show).bookmark);
  EXPECT_EQ(e.repointed(show / "Songs" / "Intro", show).path, "Songs/Intro");
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

TEST(SetlistEntry, CrossfadeLengthInForce) {
  SetlistEntry own = read(R"({"path": "A", "crossfade": {"beats": 3}})");
  own.legacyCrossfadeSeconds = 8;
  EXPECT_EQ(own.crossfadeLength(nullptr), CrossfadeLength::beats(3));

  const SetlistEntry legacy = read(R"({"path": "A", "crossfadeSeconds": 8})");
  // Not loaded: the default map (2 s a bar) and an end at 0 s.
  EXPECT_EQ(legacy.crossfadeLength(nullptr), CrossfadeLength::bars(4));
  // Loaded: the bar in which the song ends, here at 60 BPM (4 s a bar).
  Song song = Song::make(Uuid::random(), "Slow",
                         TempoMap({{0, 60.0, std::nullopt, std::nullopt}}, {{0, Meter{4, 4}}}));
  song.endTick = 3840 * 10;
  EXPECT_EQ(legacy.crossfadeLength(&song), CrossfadeLength::bars(2));

  EXPECT_EQ(read(R"({"path": "A"})").crossfadeLength(&song), std::nullopt);
}

}  // namespace
}  // namespace tavrin
