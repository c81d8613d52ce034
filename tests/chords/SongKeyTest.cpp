#include <optional>

#include <gtest/gtest.h>

#include "TavrinCore/chords/SongKey.h"

namespace tavrin {

TEST(SongKey, ReadsTypedText) {
  struct Case {
    const char* text;
    std::optional<SongKey> key;
  };
  const SongKey bFlat(10, false), aMinor(9, true);
  const Case cases[] = {
      {"Bb", bFlat},
      {"bb", bFlat},
      {"B\u266D", bFlat},
      {"Bb major", bFlat},
      {"Bbmaj", bFlat},
      {"Am", aMinor},
      {"A-", aMinor},
      {"a min", aMinor},
      {"A minor", aMinor},
      {"Amin", aMinor},
      {"Cm major", SongKey(0, true)},
      {"  F#m ", SongKey(6, true)},
      {"\tEbm\t", SongKey(3, true)},
      {"Cm7", std::nullopt},
      {"Cmaj7", std::nullopt},
      {"Csus", std::nullopt},
      {"C+", std::nullopt},
      {"Cdim", std::nullopt},
      {"H", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"min", std::nullopt},
      {"C major7", std::nullopt},
      {"C\n", std::nullopt},
      {"G MAJOR", SongKey(7, false)},
      {"F# Minor", SongKey(6, true)},
      {"Gbm", SongKey(6, true)},
      {"N.C.", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SongKey::fromText(c.text), c.key);
  }
}

TEST(SongKey, TextsTitlesAndFlats) {
  struct Case {
    int tonic;
    bool minor;
    const char* text;
    const char* title;
    bool flats;
  };
  const Case cases[] = {
      {0, false, "C", "C", false},         {1, false, "Db", "D\u266D", true},
      {6, false, "F#", "F\u266F", false},  {8, false, "Ab", "A\u266D", true},
      {10, false, "Bb", "B\u266D", true},  {2, false, "D", "D", false},
      {0, true, "Cm", "Cm", true},         {1, true, "C#m", "C\u266Fm", false},
      {2, true, "Dm", "Dm", true},         {3, true, "Ebm", "E\u266Dm", true},
      {8, true, "G#m", "G\u266Fm", false}, {9, true, "Am", "Am", false},
      {-1, false, "B", "B", false},        {26, true, "Dm", "Dm", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const SongKey key(c.tonic, c.minor);
    EXPECT_GE(key.tonic, 0);
    EXPECT_LT(key.tonic, 12);
    EXPECT_EQ(key.text(), c.text);
    EXPECT_EQ(key.title(), c.title);
    EXPECT_EQ(key.flats(), c.flats);
  }
}

TEST(SongKey, Moves) {
  struct Case {
    const char* name;
    SongKey from, to;
    int move;
  };
  const Case cases[] = {
      {"C to F#", SongKey(0, false), SongKey(6, false), 6},
      {"F# to C", SongKey(6, false), SongKey(0, false), 6},
      {"C to B", SongKey(0, false), SongKey(11, false), -1},
      {"A minor to Eb", SongKey(9, true), SongKey(3, false), 3},
      {"A minor to C", SongKey(9, true), SongKey(0, false), 0},
      {"C to G", SongKey(0, false), SongKey(7, false), -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.from.matchMove(c.to), c.move);
  }

  struct Transposition {
    SongKey key;
    int semitones;
    SongKey moved;
  };
  const Transposition moves[] = {{SongKey(9, true), 14, SongKey(11, true)},
                                 {SongKey(9, true), -12, SongKey(9, true)},
                                 {SongKey(5, false), 2, SongKey(7, false)},
                                 {SongKey(0, false), -1, SongKey(11, false)}};
  for (const auto& m : moves) EXPECT_EQ(m.key.transposed(m.semitones), m.moved);

  EXPECT_EQ(SongKey(9, true).relativeMajorTonic(), 0);
  EXPECT_EQ(SongKey(4, false).relativeMajorTonic(), 4);
  EXPECT_EQ(SongKey(ChordKeyGuess{-3, ChordKeyGuess::Mode::minor, "A", false}), SongKey(9, true));
}

TEST(InstrumentKey, Cases) {
  struct Case {
    InstrumentKey key;
    const char* raw;
    int semitones;
    const char* title;
  };
  const Case cases[] = {
      {InstrumentKey::concert, "concert", 0, "Concert"},
      {InstrumentKey::bFlat, "bFlat", 2, "B\u266D instrument"},
      {InstrumentKey::eFlat, "eFlat", 9, "E\u266D instrument"},
      {InstrumentKey::f, "f", 7, "F instrument"},
      {InstrumentKey::capo1, "capo1", -1, "Capo 1"},
      {InstrumentKey::capo2, "capo2", -2, "Capo 2"},
      {InstrumentKey::capo3, "capo3", -3, "Capo 3"},
      {InstrumentKey::capo4, "capo4", -4, "Capo 4"},
      {InstrumentKey::capo5, "capo5", -5, "Capo 5"},
      {InstrumentKey::capo6, "capo6", -6, "Capo 6"},
      {InstrumentKey::capo7, "capo7", -7, "Capo 7"},
  };
  ASSERT_EQ(std::size(cases), kAllInstrumentKeys.size());
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(kAllInstrumentKeys[i], c.key);
    EXPECT_EQ(rawValue(c.key), c.raw);
    EXPECT_EQ(instrumentKey(c.raw), c.key);
    EXPECT_EQ(semitones(c.key), c.semitones);
    EXPECT_EQ(title(c.key), c.title);
  }
  for (const char* unknown : {"bflat", "capo0", "capo8", "", "Concert"}) {
    SCOPED_TRACE(unknown);
    EXPECT_EQ(instrumentKey(unknown), std::nullopt);
  }
}

TEST(NashvilleBase, Cases) {
  EXPECT_EQ(rawValue(NashvilleBase::relativeMajor), "relativeMajor");
  EXPECT_EQ(rawValue(NashvilleBase::songKey), "songKey");
  EXPECT_EQ(title(NashvilleBase::relativeMajor), "Relative major (common)");
  EXPECT_EQ(title(NashvilleBase::songKey), "Song key");
  EXPECT_EQ(shortTitle(NashvilleBase::relativeMajor), "rel. major");
  EXPECT_EQ(shortTitle(NashvilleBase::songKey), "song key");
  EXPECT_EQ(nashvilleBase("songKey"), NashvilleBase::songKey);
  EXPECT_EQ(nashvilleBase("songkey"), std::nullopt);
}

}  // namespace tavrin
