#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TavrinCore/chords/ChordCharacters.h"
#include "TavrinCore/chords/ChordKey.h"
#include "TavrinCore/chords/ChordNaming.h"
#include "TavrinCore/chords/ChordStretch.h"
#include "TavrinCore/chords/ChordSymbolInfo.h"
#include "TavrinCore/chords/ChordText.h"
#include "TavrinCore/chords/ChordTranspose.h"

namespace tavrin {

namespace {

// Texts built from known tokens and separators, so that what must survive
// every rewriting operation is known in advance.
struct Generated {
  std::vector<std::string> tokens;
  std::vector<std::string> separators;  // separators[i] follows tokens[i]
  std::string text;
};

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  Generated next() {
    Generated g;
    const int count = pick(1, 8);
    for (int i = 0; i < count; ++i) {
      g.tokens.push_back(token());
      std::string sep;
      const int seps = pick(i + 1 == count ? 0 : 1, 3);
      for (int s = 0; s < seps; ++s) sep += " \t\n"[pick(0, 2)];
      g.separators.push_back(sep);
    }
    // A leading separator now and then.
    if (pick(0, 4) == 0) {
      g.tokens.insert(g.tokens.begin(), "");
      g.separators.insert(g.separators.begin(), "\n ");
    }
    for (size_t i = 0; i < g.tokens.size(); ++i) g.text += g.tokens[i] + g.separators[i];
    return g;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  std::string token() {
    static const std::vector<std::string> chords = {
        "C",       "bb-7",    "F#m7b5",   "C/e",      "(Am7)",     "/E",       "Ebmaj7/G",
        "C6/9",    "Dsus4",   "G7#9",     "B\u266Dm", "C-M7",      "c\u00B07", "A+",
        "C\u0394", "F\u266F", "Cm7b5/Gb", "E7(b9)",   "Abm(maj7)", "C\u00D87", "n.c.",
        "N.C.",    "C/",      "Dbadd9/F", "g-",       "Cmi",       "/Bb"};
    static const std::vector<std::string> words = {"Intro",
                                                   "%",
                                                   "|",
                                                   "la",
                                                   "can",
                                                   "be",
                                                   "add",
                                                   "Bbx",
                                                   "Cfoo",
                                                   "C.7",
                                                   "C7,",
                                                   "H",
                                                   "\uFF5C",
                                                   "\u00A6",
                                                   "\u00BDx",
                                                   "caf\u00E9",
                                                   "x\u0301\u0301",
                                                   "\U0001F468\u200D\U0001F469",
                                                   "\U0001F3B8\U0001F3FD",
                                                   "A\u0301",
                                                   "a\r\nb",
                                                   "\uFF21m",
                                                   "e\u0308b7"};
    switch (pick(0, 5)) {
      case 0:
      case 1:
        return chords[static_cast<size_t>(pick(0, static_cast<int>(chords.size()) - 1))];
      case 2:
        return words[static_cast<size_t>(pick(0, static_cast<int>(words.size()) - 1))];
      case 3: {
        // A chord with a combining mark or emoji stuck to it.
        static const std::vector<std::string> marks = {"\u0301", "\u20DD", "\U0001F525", "\u00A0"};
        return chords[static_cast<size_t>(pick(0, static_cast<int>(chords.size()) - 1))] +
               marks[static_cast<size_t>(pick(0, static_cast<int>(marks.size()) - 1))];
      }
      default: {
        // Arbitrary bytes, led by a letter so that they never join a separator.
        std::string s = "x";
        const int n = pick(1, 6);
        for (int i = 0; i < n; ++i) {
          char c = static_cast<char>(pick(1, 255));
          if (c == ' ' || c == '\t' || c == '\n' || c == '\r') c = 'q';
          s += c;
        }
        return s;
      }
    }
  }

  std::mt19937 rng_;
};

// Splits a text with the chord operations' own tokeniser.
Generated split(const std::string& text) {
  Generated g;
  g.tokens.push_back("");
  g.separators.push_back("");
  bool inSeparators = false;
  chords::forEachToken(
      text,
      [&](std::string_view token) {
        if (inSeparators) {
          g.tokens.push_back("");
          g.separators.push_back("");
        }
        g.tokens.back() = std::string(token);
        inSeparators = false;
      },
      [&](std::string_view sep) {
        g.separators.back() += sep;
        inSeparators = true;
      });
  return g;
}

bool keptAsIs(const std::string& token) {
  return !ChordText::isChordWord(token) || chords::lowerCased(token) == "n.c.";
}

}  // namespace

TEST(ChordProperties, RewritingKeepsWhatIsNoChord) {
  Generator gen(20261217);
  const std::optional<SongKey> keys[] = {std::nullopt, SongKey(5, false), SongKey(9, true),
                                         SongKey(6, false)};
  for (int round = 0; round < 1500; ++round) {
    const Generated g = gen.next();
    SCOPED_TRACE(testing::Message() << "round " << round << ": " << g.text);
    const int n = round % 23 - 11;
    const auto& key = keys[static_cast<size_t>(round) % std::size(keys)];
    const bool flats = round % 2 == 0;

    const std::string outputs[] = {
        ChordText::normalizedInput(g.text),
        ChordText::display(g.text),
        ChordTranspose::transpose(g.text, n, flats, key),
        ChordTranspose::respell(g.text, n, flats),
        ChordTranspose::nashville(g.text, key.value_or(SongKey(0, false)),
                                  flats ? NashvilleBase::songKey : NashvilleBase::relativeMajor),
    };
    const Generated in = split(g.text);
    ASSERT_EQ(in.tokens, g.tokens);
    ASSERT_EQ(in.separators, g.separators);
    for (const auto& out : outputs) {
      const Generated o = split(out);
      ASSERT_EQ(o.separators, g.separators) << out;
      ASSERT_EQ(o.tokens.size(), g.tokens.size()) << out;
      for (size_t i = 0; i < g.tokens.size(); ++i) {
        if (!keptAsIs(g.tokens[i])) continue;
        // Only the normal form spells the no-chord word its own way.
        const bool spelled = &out == &outputs[0] && chords::lowerCased(g.tokens[i]) == "n.c.";
        EXPECT_EQ(o.tokens[i], spelled ? "N.C." : g.tokens[i]) << out;
      }
    }

    // The normal form is a fixed point.
    EXPECT_EQ(ChordText::normalizedInput(outputs[0]), outputs[0]);

    // There and back keeps roots, basses and qualities.
    const std::string back =
        ChordTranspose::transpose(ChordTranspose::transpose(g.text, n, flats, key), -n, flats,
                                  key ? std::optional(key->transposed(n)) : std::nullopt);
    const Generated b = split(back);
    ASSERT_EQ(b.tokens.size(), g.tokens.size());
    for (size_t i = 0; i < g.tokens.size(); ++i) {
      const auto before = ChordTranspose::readWord(g.tokens[i]);
      const auto after = ChordTranspose::readWord(b.tokens[i]);
      ASSERT_EQ(before.has_value(), after.has_value()) << g.tokens[i] << " / " << b.tokens[i];
      if (!before) continue;
      EXPECT_EQ(after->rootPC, before->rootPC);
      EXPECT_EQ(after->quality, before->quality);
      EXPECT_EQ(after->bassOnly, before->bassOnly);
      ASSERT_EQ(after->bass.has_value(), before->bass.has_value());
      if (before->bass) {
        EXPECT_EQ(after->bass->pc, before->bass->pc);
      }
    }

    // The readers never fail on any of it.
    ChordSymbolInfo::parse(g.text);
    ChordStretch::parse(g.text);
    ChordKey::suggestionsForChartTexts({g.text, outputs[2]});
    ChordNaming::preferredAccidentals({g.text});
    SongKey::fromText(g.text);
  }
}

TEST(ChordProperties, ArbitraryBytesNeverCrash) {
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    std::string s(static_cast<size_t>(rng() % 24), '\0');
    for (auto& c : s) c = static_cast<char>(rng() % 256);
    const std::string normal = ChordText::normalizedInput(s);
    EXPECT_EQ(ChordText::normalizedInput(normal), normal);
    ChordText::display(s);
    ChordText::isChordWord(s);
    ChordSymbolInfo::parse(s);
    ChordStretch::parse(s);
    ChordKey::guess({s});
    SongKey::fromText(s);
    ChordTranspose::transpose(s, 3, true, SongKey(2, true));
    ChordTranspose::respell(s, -2, false);
    ChordTranspose::nashville(s, SongKey(7, false), NashvilleBase::songKey);
  }
}

}  // namespace tavrin
