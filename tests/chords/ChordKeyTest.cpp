#include <optional>

#include <gtest/gtest.h>

#include "TavrinCore/chords/ChordKey.h"

namespace tavrin {

namespace {
constexpr auto kMajor = ChordKeyGuess::Mode::major;
constexpr auto kMinor = ChordKeyGuess::Mode::minor;
}  // namespace

TEST(ChordKey, Guesses) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::optional<ChordKeyGuess> key;
  };
  const Case cases[] = {
      {"empty list", {}, std::nullopt},
      {"only lyrics", {"hold me now", "(whoa)"}, std::nullopt},
      {"only N.C.", {"N.C.", "n.c."}, std::nullopt},
      {"single C", {"C"}, ChordKeyGuess{0, kMajor, "C", false}},
      {"single Am", {"Am"}, ChordKeyGuess{9, kMinor, "A", false}},
      {"Am G F E", {"Am", "G", "F", "E"}, ChordKeyGuess{9, kMinor, "A", false}},
      {"Dm G", {"Dm", "G"}, ChordKeyGuess{7, kMajor, "G", false}},
      {"Gb Cb Db", {"Gb", "Cb", "Db"}, ChordKeyGuess{6, kMajor, "Gb", true}},
      {"F# B C#", {"F#", "B", "C#"}, ChordKeyGuess{6, kMajor, "F#", false}},
      {"bar lines split words", {"C|G|Am|F"}, ChordKeyGuess{0, kMajor, "C", false}},
      {"a line feed does not split", {"C\nG"}, std::nullopt},
      {"one run per text", {"Bb Eb | F7 Bb"}, ChordKeyGuess{10, kMajor, "Bb", true}},
      {"lyrics and chords mixed",
       {"Intro", "Em", "love you", "C", "D", "Em"},
       ChordKeyGuess{4, kMinor, "E", false}},
      {"Eb minor", {"Ebm", "Abm", "Bb7", "Ebm"}, ChordKeyGuess{3, kMinor, "Eb", true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChordKey::guess(c.texts), c.key);
  }
}

TEST(ChordKey, Scores) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    int tonic;
    ChordKeyGuess::Mode mode;
    double score;
  };
  const Case cases[] = {
      {"C in C major", {"C"}, 0, kMajor, 3.0},
      {"C in F major", {"C"}, 5, kMajor, 1.0},
      {"C in A minor", {"C"}, 9, kMinor, 1.0},
      {"C in E minor", {"C"}, 4, kMinor, 1.0},
      {"C in C minor", {"C"}, 0, kMinor, 0.3},
      {"Am G F E in A minor", {"Am", "G", "F", "E"}, 9, kMinor, 5.8},
      {"Am G F E in C major", {"Am", "G", "F", "E"}, 0, kMajor, 3.3},
      {"Dm G in G major", {"Dm", "G"}, 7, kMajor, 3.3},
      {"Dm G in D minor", {"Dm", "G"}, 2, kMinor, 3.3},
      {"sus chord", {"Dsus4"}, 0, kMajor, 0.7},
      {"outside the scale", {"F#"}, 0, kMajor, 0.0},
      {"no chords", {"la"}, 0, kMajor, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(ChordKey::score(c.texts, c.tonic, c.mode), c.score, 1e-9);
  }
  // No key but C major scores above 1.0 for the single chord C.
  for (auto mode : {kMajor, kMinor})
    for (int t = 0; t < 12; ++t)
      if (!(t == 0 && mode == kMajor)) {
        EXPECT_LE(ChordKey::score({"C"}, t, mode), 1.0);
      }
}

TEST(ChordKey, Titles) {
  struct Case {
    ChordKeyGuess key;
    const char* title;
  };
  const Case cases[] = {
      {ChordKey::named(3, kMinor), "E\u266Dm"},
      {ChordKey::named(10, kMajor), "B\u266D"},
      {ChordKey::named(6, kMinor), "F\u266Fm"},
      {ChordKey::named(9, kMinor), "Am"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(c.key.title(), c.title);
  }
}

TEST(ChordKey, SuggestionsInAKey) {
  struct Case {
    const char* name;
    ChordKeyGuess key;
    bool sevenths;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"C major",
       ChordKey::named(0, kMajor),
       false,
       {"CI", "Dmii", "Emiii", "FIV", "GV", "Amvi", "Bdimvii\u00B0"}},
      {"A minor with sevenths",
       ChordKey::named(9, kMinor),
       true,
       {"Am7i", "Bm7b5ii\u00B0", "Cmaj7III", "Dm7iv", "Em7v", "E7V", "Fmaj7VI", "G7VII"}},
      {"A minor",
       ChordKey::named(9, kMinor),
       false,
       {"Ami", "Bdimii\u00B0", "CIII", "Dmiv", "Emv", "EV", "FVI", "GVII"}},
      {"F major with sevenths",
       ChordKey::named(5, kMajor),
       true,
       {"Fmaj7I", "Gm7ii", "Am7iii", "Bbmaj7IV", "C7V", "Dm7vi", "Em7b5vii\u00B0"}},
      {"F# major with sevenths",
       ChordKey::named(6, kMajor),
       true,
       {"F#maj7I", "G#m7ii", "A#m7iii", "Bmaj7IV", "C#7V", "D#m7vi", "E#m7b5vii\u00B0"}},
      {"Gb major",
       ChordKeyGuess{6, kMajor, "Gb", true},
       false,
       {"GbI", "Abmii", "Bbmiii", "CbIV", "DbV", "Ebmvi", "Fdimvii\u00B0"}},
      {"empty tonic name reads as C's letter",
       ChordKeyGuess{0, kMajor, "", false},
       false,
       {"CI", "Dmii", "Emiii", "FIV", "GV", "Amvi", "Bdimvii\u00B0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ids;
    for (const auto& s : ChordKey::suggestions(c.key, c.sevenths)) ids.push_back(s.id());
    EXPECT_EQ(ids, c.ids);
  }
  EXPECT_EQ((ChordSuggestion{"Dm", "ii"}).id(), "Dmii");
}

TEST(ChordKey, SuggestionsForChartTexts) {
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    bool found;
    std::string firstId;
  };
  const Case cases[] = {
      {"two of three with sevenths", {"C7", "F7", "G"}, true, "Cmaj7I"},
      {"one of three with a seventh", {"C", "F", "G7"}, true, "CI"},
      {"add9 counts as a seventh", {"Cadd9", "F"}, true, "Cmaj7I"},
      {"no chord", {"la la"}, false, ""},
      {"only N.C.", {"N.C."}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = ChordKey::suggestionsForChartTexts(c.texts);
    ASSERT_EQ(s.has_value(), c.found);
    if (s) {
      EXPECT_EQ(s->key, ChordKey::guess(c.texts));
      EXPECT_EQ(s->chords.front().id(), c.firstId);
    }
  }
}

}  // namespace tavrin
