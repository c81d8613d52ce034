#include <optional>

#include <gtest/gtest.h>

#include "TavrinCore/chords/ChordGesture.h"
#include "TavrinCore/chords/ChordNaming.h"

namespace tavrin {

TEST(ChordNaming, Names) {
  struct Case {
    const char* name;
    std::vector<int> notes;
    std::optional<bool> preferFlats;
    std::optional<std::string> chord;
  };
  const Case cases[] = {
      {"no notes", {}, std::nullopt, std::nullopt},
      {"single note", {60}, std::nullopt, std::nullopt},
      {"octaves", {48, 60, 72}, std::nullopt, std::nullopt},
      {"C E G", {60, 64, 67}, std::nullopt, "C"},
      {"E G C over E", {64, 67, 72}, std::nullopt, "C/E"},
      {"C Eb G Bb", {60, 63, 67, 70}, std::nullopt, "Cm7"},
      {"C Eb G Bb over Eb", {63, 67, 70, 72}, std::nullopt, "Eb6"},
      {"A C E G over A", {57, 60, 64, 67}, std::nullopt, "Am7"},
      {"A C E G over C", {60, 64, 67, 69}, std::nullopt, "C6"},
      {"fifth", {60, 67}, std::nullopt, "C5"},
      {"major third", {60, 64}, std::nullopt, "C"},
      {"minor third", {60, 63}, std::nullopt, "Cm"},
      {"C7#9", {60, 64, 67, 70, 75}, std::nullopt, "C7#9"},
      {"cluster", {60, 61, 62}, std::nullopt, std::nullopt},
      {"minor on 8, no preference", {68, 71, 75}, std::nullopt, "G#m"},
      {"major on 8, no preference", {68, 72, 75}, std::nullopt, "Ab"},
      {"minor on 6", {66, 69, 73}, std::nullopt, "F#m"},
      {"major on 6", {66, 70, 73}, std::nullopt, "F#"},
      {"major on 8, sharps", {68, 72, 75}, false, "G#"},
      {"major on 6, flats", {66, 70, 73}, true, "Gb"},
      {"C7 over Bb, sharps", {58, 60, 64, 67}, false, "C7/Bb"},
      {"C7#9 over its raised ninth", {63, 64, 67, 70, 72}, std::nullopt, "C7#9/D#"},
      {"negative notes", {-12, -8, -5}, std::nullopt, "C"},
      {"G/B", {59, 62, 67}, std::nullopt, "G/B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChordNaming::name(c.notes, c.preferFlats), c.chord);
  }
}

TEST(ChordNaming, PitchNames) {
  struct Case {
    std::vector<int> notes;
    std::optional<bool> preferFlats;
    const char* names;
  };
  const Case cases[] = {
      {{64, 60, 67, 72}, std::nullopt, "C E G"},
      {{}, std::nullopt, ""},
      {{61, 66}, std::nullopt, "Db F#"},
      {{61, 66}, true, "Db Gb"},
      {{61, 66}, false, "C# F#"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    EXPECT_EQ(ChordNaming::pitchNames(c.notes, c.preferFlats), c.names);
  }
}

TEST(ChordNaming, PreferredAccidentals) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::optional<bool> flats;
  };
  const Case cases[] = {
      {"flats win", {"Bb", "F#", "Eb"}, true},
      {"naturals", {"C", "G"}, std::nullopt},
      {"empty list", {}, std::nullopt},
      {"lower-case root", {"bb"}, std::nullopt},
      {"sharps win", {"F#", "C#m", "Bb"}, false},
      {"bass and glyphs", {"C/B\u266D", "(E\u266D7)"}, true},
      {"not after a blank", {"xBb", "F#"}, false},
      {"lyric word", {"Bbq at night"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChordNaming::preferredAccidentals(c.texts), c.flats);
  }
}

TEST(ChordGesture, TakesAChordAtTheFirstRelease) {
  ChordGesture g;
  g.noteOn(60, 1000);
  g.noteOn(64, 1010);
  g.noteOn(67, 1020);
  EXPECT_EQ(g.noteOff(64, 2000), (ChordGesture::Taken{{60, 64, 67}, 1000}));
  EXPECT_EQ(g.noteOff(60, 2010), std::nullopt);
  EXPECT_EQ(g.noteOff(67, 2020), std::nullopt);
  EXPECT_TRUE(g.held.empty());

  // A key never pressed changes nothing.
  g.noteOn(62, 5000);
  EXPECT_EQ(g.noteOff(70, 5001), std::nullopt);
  EXPECT_TRUE(g.collecting);
  EXPECT_EQ(g.held, std::set<int>{62});
}

TEST(ChordGesture, KeysStillDownJoinTheNextChord) {
  ChordGesture g;
  g.noteOn(60, 1000);
  g.noteOn(64, 1010);
  ASSERT_TRUE(g.noteOff(64, 2000));
  g.noteOn(65, 3000);
  EXPECT_EQ(g.noteOff(65, 3500), (ChordGesture::Taken{{60, 65}, 3000}));

  g.reset();
  EXPECT_TRUE(g.held.empty());
  EXPECT_FALSE(g.collecting);
  EXPECT_EQ(g.startNs, 3000);
  EXPECT_EQ(g.noteOff(60, 4000), std::nullopt);
}

}  // namespace tavrin
