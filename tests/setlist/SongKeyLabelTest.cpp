#include <gtest/gtest.h>

#include "TavrinCore/setlist/SongKeyLabel.h"

namespace tavrin {

TEST(SongKeyLabel, TypedGuessedOrNone) {
  struct Case {
    const char* name;
    std::optional<std::string> key;
    std::vector<std::string> chords;
    const char* label;
  };
  const Case cases[] = {
      {"typed key", "bb", {"C", "G"}, "B\u266D"},
      {"typed minor key", "f# min", {}, "F\u266Fm"},
      {"unreadable key falls back to the chords", "Cmaj7", {"Am", "Dm", "E7"}, "Am"},
      {"guessed flat minor", std::nullopt, {"Ebm", "Abm", "Bb7", "Ebm"}, "E\u266Dm"},
      {"guessed Gb major", std::nullopt, {"Gb", "Cb", "Db"}, "G\u266D"},
      {"nothing to go by", std::nullopt, {"la la", "N.C."}, "\u2013"},
      {"no chords at all", "H", {}, "\u2013"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Song song;
    song.key = c.key;
    std::vector<TextRegion> regions;
    int64_t tick = 0;
    for (const auto& text : c.chords) {
      regions.push_back({Uuid::random(), tick, tick + 960, text, std::nullopt});
      tick += 960;
    }
    song.chords.setRegions(regions);
    EXPECT_EQ(keyLabel(song), c.label);
  }
}

}  // namespace tavrin
