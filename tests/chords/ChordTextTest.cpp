#include <optional>

#include <gtest/gtest.h>

#include "TavrinCore/chords/ChordSymbolInfo.h"
#include "TavrinCore/chords/ChordText.h"

namespace tavrin {

using Quality = ChordSymbolInfo::Quality;

TEST(ChordText, ChordWords) {
  struct Case {
    const char* text;
    bool chord;
  };
  const Case cases[] = {
      {"N.C.", true},       {"n.c.", true},      {"N.c.", true},       {"(N.C.)", false},
      {"N.C.7", false},     {"", false},         {"(", false},         {"/", false},
      {"/E", true},         {"/Bb", true},       {"/Ebm", false},      {"/Em", true},
      {"Bbm", true},        {"Bbx", false},      {"Cfoo", false},      {"C7foo", true},
      {"C7,", false},       {"C 7", false},      {"C.7", false},       {"C%", false},
      {"cm7", true},        {"can", false},      {"add", false},       {"be", false},
      {"dim", false},       {"C", true},         {"(Am7)", true},      {"C/", true},
      {"F#m7b5", true},     {"C\u00B07", true},  {"C\u0394", true},    {"C\u22127", true},
      {"Intro", false},     {"%", false},        {"|", false},         {"H", false},
      {"B\u266Dx", false},  {"Bb\u00D87", true}, {"/Eb\u00D8", false}, {"B\u266Dm", true},
      {"/B\u266Dm", false}, {"C6/9", true},      {"Cmaj7(#11)", true}, {"A\u0301", false},
      {"C\r\nG", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ChordText::isChordWord(c.text), c.chord);
  }
}

TEST(ChordText, NormalForm) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"cm7", "Cm7"},
      {"C-7", "Cm7"},
      {"C-", "Cm"},
      {"C-5", "C-5"},
      {"C-maj7", "CmMaj7"},
      {"C-M7", "CmMaj7"},
      {"C\u00B07", "Cdim7"},
      {"C+", "Caug"},
      {"C+7", "Caug7"},
      {"C+5", "C+5"},
      {"C\u0394", "Cmaj7"},
      {"C\u25B3", "Cmaj7"},
      {"C^9", "Cmaj9"},
      {"CM7", "Cmaj7"},
      {"CMaj", "Cmaj7"},
      {"Cmaj", "Cmaj7"},
      {"Cmin7", "Cm7"},
      {"Cmi", "Cm"},
      {"Cma7", "Cmaj7"},
      {"am", "Am"},
      {"bb", "Bb"},
      {"C/e", "C/E"},
      {"n.c.", "N.C."},
      {"N.c.", "N.C."},
      {"can", "can"},
      {"add", "add"},
      {"be", "be"},
      {"dim", "dim"},
      {"Cm7b5", "Cm7b5"},
      {"C\u00F8", "C\u00F8"},
      {"C7#9", "C7#9"},
      {"Csus4", "Csus4"},
      {"Cadd9", "Cadd9"},
      {"C/eb", "C/Eb"},
      {"C/bb", "C/Bb"},
      {"C/add9", "C/add9"},
      {"C/ebm", "C/ebm"},
      {"C\u22127", "Cm7"},
      {"C\u2013", "Cm"},
      {"CM", "CM"},
      {"Cmajor", "Cmajor"},
      {"(am7)", "(Am7)"},
      {"/e", "/E"},
      {"Bb-7", "Bbm7"},
      {"F#-", "F#m"},
      {"CMAJ9", "Cmaj9"},
      {"C-maj", "CmMaj7"},
      {"Cmin(add9)", "Cm(add9)"},
      {"C-/g", "Cm/G"},
      {"", ""},
      {"(", "("},
      {"/", "/"},
      {"C.7", "C.7"},
      {"Ebmaj7/g", "Ebmaj7/G"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ChordText::normalizedInput(c.typed), c.stored);
  }
}

TEST(ChordText, NormalFormKeepsSeparatorsAndOtherTokens) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"c  g\tam", "C  G\tAm"},
      {" cm7 \n", " Cm7 \n"},
      {"intro: cm7 | f7 %", "intro: Cm7 | F7 %"},
      {"c\r\ng", "c\r\ng"},                // CR LF is one character and no separator
      {"am\u00A0g", "am\u00A0g"},          // a no-break space joins the token
      {"i am, you are", "i am, you are"},  // no chord words: the lyric stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ChordText::normalizedInput(c.typed), c.stored);
  }
}

TEST(ChordText, DisplayForm) {
  struct Case {
    const char* stored;
    const char* shown;
  };
  const Case cases[] = {
      {"Bbm7", "B\u266Dm7"},
      {"F#m7b5", "F\u266Fm7\u266D5"},
      {"C7#11", "C7\u266F11"},
      {"C/Bb", "C/B\u266D"},
      {"Cadd9", "Cadd9"},
      {"N.C.", "N.C."},
      {"Ab Bb", "A\u266D B\u266D"},
      {"Abc", "Abc"},
      {"/Bb", "/B\u266D"},
      {"(Eb7)", "(E\u266D7)"},
      {"C/Bbm", "C/Bbm"},
      {"bb", "bb"},
      {"Bb  Eb\n", "B\u266D  E\u266D\n"},
      {"lyrics about a bb gun", "lyrics about a bb gun"},
      {"C7b9#5", "C7\u266D9\u266F5"},
      {"Bb, Eb", "Bb, E\u266D"},  // "Bb," is no chord word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ChordText::display(c.stored), c.shown);
  }
}

TEST(ChordSymbolInfo, Readings) {
  struct Case {
    const char* text;
    std::optional<ChordSymbolInfo> info;
  };
  const Case cases[] = {
      {"N.C.", std::nullopt},
      {"n.c.", std::nullopt},
      {"", std::nullopt},
      {"(", std::nullopt},
      {"/E", std::nullopt},
      {"C 7", std::nullopt},
      {"Cmaj", ChordSymbolInfo{0, Quality::major, true}},
      {"CM", ChordSymbolInfo{0, Quality::major, false}},
      {"C-7/G", ChordSymbolInfo{0, Quality::minor, true}},
      {"Db", ChordSymbolInfo{1, Quality::major, false}},
      {"Cb", ChordSymbolInfo{11, Quality::major, false}},
      {"B#", ChordSymbolInfo{0, Quality::major, false}},
      {"C6/9", ChordSymbolInfo{0, Quality::major, false}},
      {"Cadd9", ChordSymbolInfo{0, Quality::major, true}},
      {"Cadd11", ChordSymbolInfo{0, Quality::major, true}},
      {"C6", ChordSymbolInfo{0, Quality::major, false}},
      {"Csus4", ChordSymbolInfo{0, Quality::suspended, false}},
      {"C7sus4", ChordSymbolInfo{0, Quality::suspended, true}},
      {"Cm7b5", ChordSymbolInfo{0, Quality::diminished, true}},
      {"C\u00F8", ChordSymbolInfo{0, Quality::diminished, true}},
      {"C\u00B0", ChordSymbolInfo{0, Quality::diminished, false}},
      {"Cdim7", ChordSymbolInfo{0, Quality::diminished, true}},
      {"C+", ChordSymbolInfo{0, Quality::augmented, false}},
      {"C-maj7", ChordSymbolInfo{0, Quality::minor, true}},
      {"am", ChordSymbolInfo{9, Quality::minor, false}},
      {"B\u266Dm", ChordSymbolInfo{10, Quality::minor, false}},
      {"F\u266F", ChordSymbolInfo{6, Quality::major, false}},
      {"(Am7)", ChordSymbolInfo{9, Quality::minor, true}},
      {"C13", ChordSymbolInfo{0, Quality::major, true}},
      {"Intro", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ChordSymbolInfo::parse(c.text), c.info);
  }
}

}  // namespace tavrin
