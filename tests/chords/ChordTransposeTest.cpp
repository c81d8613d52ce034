#include <optional>

#include <gtest/gtest.h>

#include "TavrinCore/chords/ChordTranspose.h"

namespace tavrin {

TEST(ChordTranspose, Transpose) {
  struct Case {
    const char* name;
    const char* text;
    int semitones;
    bool flats;
    std::optional<SongKey> key;
    const char* moved;
  };
  const auto F = SongKey(5, false), C = SongKey(0, false);
  const Case cases[] = {
      {"F up 2: Bb", "Bb", 2, false, F, "C"},
      {"F up 2: E7", "E7", 2, false, F, "F#7"},
      {"F up 2: C/E", "C/E", 2, false, F, "D/F#"},
      {"F up 2: Db", "Db", 2, false, F, "Eb"},
      {"F up 2: a run", "Bb E7 C/E Db", 2, true, F, "C F#7 D/F# Eb"},
      {"C up 1: E", "E", 1, false, C, "F"},
      {"C up 1: B", "B", 1, false, C, "C"},
      {"C up 1: Bb", "Bb", 1, true, C, "B"},
      {"empty", "", 5, false, std::nullopt, ""},
      {"blanks only", "  \n \n", 5, true, C, "  \n \n"},
      {"no-chord words", "N.C. n.c. Intro % | la", 3, false, std::nullopt,
       "N.C. n.c. Intro % | la"},
      {"two spaces and a trailing line feed", "C  G\n", 2, false, std::nullopt, "D  A\n"},
      {"by 12", "bb-7", 12, false, std::nullopt, "bb-7"},
      {"by -24", "bb-7", -24, true, C, "bb-7"},
      {"by 0 keeps the typed form", "cm7", 0, false, std::nullopt, "cm7"},
      {"normal form on the way", "bb-7", 2, false, std::nullopt, "Cm7"},
      {"bb-7 by 1", "bb-7", 1, false, std::nullopt, "Bm7"},
      {"bb-7 by 1 with flats", "bb-7", 1, true, std::nullopt, "Bm7"},
      {"parentheses", "(Am7)", 2, false, std::nullopt, "(Bm7)"},
      {"bass only", "/E", 2, false, std::nullopt, "/F#"},
      {"slash alone", "/", 2, false, std::nullopt, "/"},
      {"trailing slash", "C/", 2, false, std::nullopt, "D/"},
      {"six-nine", "C6/9", 2, false, std::nullopt, "D6/9"},
      {"F# by 1", "F#", 1, false, std::nullopt, "G"},
      {"F by 1, sharps", "F", 1, false, std::nullopt, "F#"},
      {"F by 1, flats", "F", 1, true, std::nullopt, "Gb"},
      {"down a tone", "D/F#", -2, false, std::nullopt, "C/E"},
      {"glyph accidentals read", "B\u266Dm7", 2, false, std::nullopt, "Cm7"},
      {"CR LF is no separator", "C\r\nG", 2, false, std::nullopt, "C\r\nG"},
      {"bass tail kept", "C/Gsus", 2, false, std::nullopt, "D/Asus"},
      {"capital O with stroke", "C\u00D87", 1, true, std::nullopt, "Db\u00D87"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChordTranspose::transpose(c.text, c.semitones, c.flats, c.key), c.moved);
  }
}

TEST(ChordTranspose, Respell) {
  struct Case {
    const char* text;
    int letters;
    bool flats;
    const char* respelt;
  };
  const Case cases[] = {
      {"C#", 1, false, "Db"},          {"E", 1, false, "E"},        {"B", -1, false, "B"},
      {"C#", 7, false, "C#"},          {"Db/F", -1, false, "C#/F"}, {"", 1, false, ""},
      {"N.C. la", 1, true, "N.C. la"}, {"A#m7", 1, true, "Bbm7"},   {"D", 1, true, "D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ChordTranspose::respell(c.text, c.letters, c.flats), c.respelt);
  }
}

TEST(ChordTranspose, Nashville) {
  struct Case {
    const char* text;
    SongKey key;
    NashvilleBase base;
    const char* numbers;
  };
  const auto C = SongKey(0, false), Am = SongKey(9, true), G = SongKey(7, false);
  const auto rel = NashvilleBase::relativeMajor, own = NashvilleBase::songKey;
  const Case cases[] = {
      {"Am7", C, rel, "6m7"},
      {"F/A", C, rel, "4/6"},
      {"Bb", C, rel,
       "\u266D"
       "7"},
      {"Db/F", C, rel,
       "\u266D"
       "2/4"},
      {"Am", Am, rel, "6m"},
      {"Am", Am, own, "1m"},
      {"G C/E D7", G, rel, "1 4/6 57"},
      {"N.C.  Intro\n", G, rel, "N.C.  Intro\n"},
      {"/B", G, rel, "/3"},
      {"(Em7)", G, own, "(6m7)"},
      {"", C, rel, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ChordTranspose::nashville(c.text, c.key, c.base), c.numbers);
  }
}

TEST(ChordTranspose, ReadsWords) {
  using Word = ChordTranspose::Word;
  struct Case {
    const char* token;
    std::optional<Word> word;
  };
  const Case cases[] = {
      {"Am7", Word{"", 9, 5, "m7", std::nullopt, false}},
      {"(C/E)", Word{"(", 0, 0, "", Word::Bass{4, 2, ")"}, false}},
      {"/Bb", Word{"", 0, 0, "", Word::Bass{10, 6, ""}, true}},
      {"Bbb", std::nullopt},  // a letter after the accidental that begins no quality
      {"Bb7", Word{"", 10, 6, "7", std::nullopt, false}},
      {"N.C.", std::nullopt},
      {"Intro", std::nullopt},
      {"C6/9", Word{"", 0, 0, "6/9", std::nullopt, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(ChordTranspose::readWord(c.token), c.word);
  }
}

}  // namespace tavrin
