#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TavrinCore/platform/Text.h"

namespace tavrin {

namespace {

std::vector<char32_t> values(std::string_view s) {
  std::vector<char32_t> out;
  for (const text::CodePoint c : text::codePoints(s)) out.push_back(c.value);
  return out;
}

std::vector<std::string> clusters(std::string_view s) {
  std::vector<std::string> out;
  for (std::string_view g : text::graphemes(s)) out.emplace_back(g);
  return out;
}

constexpr char32_t R = text::kReplacement;

}  // namespace

TEST(Text, DecodesWellFormedAndReadsEveryMalformedByteAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<char32_t> expected;
    bool valid;
  };
  const Case cases[] = {
      {"ascii", "a/b", {'a', '/', 'b'}, true},
      {"two bytes", "\xC3\xA9", {0xE9}, true},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}, true},
      {"four bytes", "\xF0\x9F\x8E\xB8", {0x1F3B8}, true},
      {"largest", "\xF4\x8F\xBF\xBF", {0x10FFFF}, true},
      {"embedded NUL", std::string("a\0b", 3), {'a', 0, 'b'}, true},
      {"lone continuation", "\x80/", {R, '/'}, false},
      {"lead swallowing a slash", "\xC3/../x", {R, '/', '.', '.', '/', 'x'}, false},
      {"overlong slash (2)", "\xC0\xAF", {R, R}, false},
      {"overlong slash (3)", "\xE0\x80\xAF", {R, R, R}, false},
      {"overlong slash (4)", "\xF0\x80\x80\xAF", {R, R, R, R}, false},
      {"overlong NUL", "\xC0\x80", {R, R}, false},
      {"truncated two", "a\xC3", {'a', R}, false},
      {"truncated three", "\xE2\x82", {R, R}, false},
      {"truncated four then ascii", "\xF0\x9F\x8E.", {R, R, R, '.'}, false},
      {"surrogate high", "\xED\xA0\x80", {R, R, R}, false},
      {"surrogate low", "\xED\xBF\xBF", {R, R, R}, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, false},
      {"F5 lead", "\xF5\x80\x80\x80", {R, R, R, R}, false},
      {"FF byte", "\xFF", {R}, false},
      {"continuation broken by ascii", "\xE2\x82:", {R, R, ':'}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(values(c.bytes), c.expected);
    EXPECT_EQ(text::isValid(c.bytes), c.valid);
    EXPECT_EQ(text::codePointCount(c.bytes), c.expected.size());
    const std::string repaired = text::valid(c.bytes);
    EXPECT_TRUE(text::isValid(repaired));
    EXPECT_EQ(values(repaired), c.expected);
    // Byte ranges tile the text with nothing skipped.
    size_t at = 0;
    for (const text::CodePoint cp : text::codePoints(c.bytes)) {
      EXPECT_EQ(cp.begin, at);
      at = cp.end;
    }
    EXPECT_EQ(at, c.bytes.size());
  }
}

TEST(Text, EveryScalarValueRoundTripsAndSurrogatesDoNot) {
  for (char32_t v = 0; v <= 0x10FFFF; ++v) {
    std::string s;
    text::append(s, v);
    const bool surrogate = v >= 0xD800 && v <= 0xDFFF;
    const auto decoded = values(s);
    ASSERT_EQ(decoded.size(), 1u) << std::hex << static_cast<uint32_t>(v);
    ASSERT_EQ(decoded[0], surrogate ? R : v) << std::hex << static_cast<uint32_t>(v);
    ASSERT_TRUE(text::isValid(s)) << std::hex << static_cast<uint32_t>(v);
  }
  std::string s;
  text::append(s, 0x110000);
  EXPECT_EQ(values(s), std::vector<char32_t>{R});
}

TEST(Text, ClassesOfCodePoints) {
  struct Case {
    const char* name;
    char32_t c;
    bool blank, lineBreak, letter, number, control;
  };
  const Case cases[] = {
      {"space", ' ', true, false, false, false, false},
      {"tab", '\t', true, false, false, false, true},
      {"no-break space", 0xA0, true, false, false, false, false},
      {"ogham space", 0x1680, true, false, false, false, false},
      {"em space", 0x2003, true, false, false, false, false},
      {"narrow no-break", 0x202F, true, false, false, false, false},
      {"ideographic space", 0x3000, true, false, false, false, false},
      {"zero width space", 0x200B, false, false, false, false, false},
      {"line feed", '\n', false, true, false, false, true},
      {"carriage return", '\r', false, true, false, false, true},
      {"vertical tab", 0x0B, false, true, false, false, true},
      {"next line", 0x85, false, true, false, false, true},
      {"line separator", 0x2028, false, true, false, false, false},
      {"paragraph separator", 0x2029, false, true, false, false, false},
      {"NUL", 0, false, false, false, false, true},
      {"DEL", 0x7F, false, false, false, false, true},
      {"C1", 0x9B, false, false, false, false, true},
      {"a", 'a', false, false, true, false, false},
      {"Z", 'Z', false, false, true, false, false},
      {"e acute", 0xE9, false, false, true, false, false},
      {"alef", 0x05D0, false, false, true, false, false},
      {"han", 0x6F22, false, false, true, false, false},
      {"modifier letter", 0x02B0, false, false, true, false, false},
      {"digit", '7', false, false, false, true, false},
      {"arabic-indic digit", 0x0663, false, false, false, true, false},
      {"superscript two", 0xB2, false, false, false, true, false},
      {"vulgar half", 0xBD, false, false, false, true, false},
      {"roman numeral", 0x2163, false, false, false, true, false},
      {"circled one", 0x2460, false, false, false, true, false},
      {"fullwidth digit", 0xFF15, false, false, false, true, false},
      {"mathematical digit", 0x1D7CE, false, false, false, true, false},
      {"combining acute", 0x301, false, false, false, false, false},
      {"sharp sign", 0x266F, false, false, false, false, false},
      {"replacement", R, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::isBlank(c.c), c.blank);
    EXPECT_EQ(text::isLineBreak(c.c), c.lineBreak);
    EXPECT_EQ(text::isWhitespace(c.c), c.blank || c.lineBreak);
    EXPECT_EQ(text::isLetter(c.c), c.letter);
    EXPECT_EQ(text::isNumber(c.c), c.number);
    EXPECT_EQ(text::isControl(c.c), c.control);
  }
}

TEST(Text, LowerCaseLetters) {
  struct Case {
    const char* name;
    char32_t c;
    bool lower;
  };
  const Case cases[] = {
      {"a", 'a', true},
      {"A", 'A', false},
      {"digit", '7', false},
      {"sharp s", 0xDF, true},
      {"o with stroke", 0xF8, true},
      {"capital O stroke", 0xD8, false},
      {"ordinal a", 0xAA, false},
      {"title case dz", 0x01C5, false},
      {"greek alpha", 0x3B1, true},
      {"flat sign", 0x266D, false},
      {"replacement", text::kReplacement, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::isLowerCaseLetter(c.c), c.lower);
  }
}

TEST(Text, TrimsAndTellsBlankTexts) {
  struct Case {
    const char* name;
    std::string input, trimmed, trimmedBlanks;
    bool blank;
  };
  const Case cases[] = {
      {"empty", "", "", "", true},
      {"plain", "Intro", "Intro", "Intro", false},
      {"spaces inside stay", " a b ", "a b", "a b", false},
      {"no-break spaces", "\xC2\xA0Verse\xE3\x80\x80", "Verse", "Verse", false},
      {"line breaks", "\r\nOutro\n", "Outro", "\r\nOutro\n", false},
      {"line separator", "\xE2\x80\xA8x", "x", "\xE2\x80\xA8x", false},
      {"only blanks", " \t\xC2\xA0", "", "", true},
      {"a line break is not blank", " \n ", "", "\n", false},
      {"malformed byte is kept", " \xC3 ", "\xC3", "\xC3", false},
      {"zero width space is not white", "\xE2\x80\x8B", "\xE2\x80\x8B", "\xE2\x80\x8B", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::trimmed(c.input), c.trimmed);
    EXPECT_EQ(text::trimmedBlanks(c.input), c.trimmedBlanks);
    EXPECT_EQ(text::isBlankText(c.input), c.blank);
  }
}

TEST(Text, ChangesCase) {
  struct Case {
    const char* name;
    std::string input, lower, upper;
  };
  const Case cases[] = {
      {"ascii", "Am7/G", "am7/g", "AM7/G"},
      {"latin", "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89"},
      {"sharp s",
       "Stra\xC3\x9F"
       "e",
       "stra\xC3\x9F"
       "e",
       "STRASSE"},
      {"ligature", "\xEF\xAC\x81ne", "\xEF\xAC\x81ne", "FINE"},
      {"greek", "\xCE\xA3\xCE\xB9", "\xCF\x83\xCE\xB9", "\xCE\xA3\xCE\x99"},
      {"cyrillic", "\xD0\x94\xD0\xB0", "\xD0\xB4\xD0\xB0", "\xD0\x94\xD0\x90"},
      {"dotted capital I", "\xC4\xB0", "i\xCC\x87", "\xC4\xB0"},
      {"symbols unchanged", "\xE2\x99\xAF\xE2\x99\xAD", "\xE2\x99\xAF\xE2\x99\xAD",
       "\xE2\x99\xAF\xE2\x99\xAD"},
      {"malformed becomes replacement", "A\xC3/", "a\xEF\xBF\xBD/", "A\xEF\xBF\xBD/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::lower(c.input), c.lower);
    EXPECT_EQ(text::upper(c.input), c.upper);
  }
}

TEST(Text, ComposesToNfc) {
  struct Case {
    const char* name;
    std::string input, expected;
  };
  const Case cases[] = {
      {"ascii", "Song 1", "Song 1"},
      {"e + acute", "Cafe\xCC\x81", "Caf\xC3\xA9"},
      {"already composed", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"hangul jamo", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", "\xED\x95\x9C"},
      {"reordered marks", "a\xCC\x81\xCC\xA3", "\xE1\xBA\xA1\xCC\x81"},
      {"malformed byte", "e\xCC\x81\xC3", "\xC3\xA9\xEF\xBF\xBD"},
      {"embedded NUL kept", std::string("a\0e\xCC\x81", 5), std::string("a\0\xC3\xA9", 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text::nfc(c.input), c.expected);
  }
}

TEST(Text, WalksUserPerceivedCharacters) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"ascii", "C#m", {"C", "#", "m"}},
      {"combining accent", "e\xCC\x81x", {"e\xCC\x81", "x"}},
      {"slash with a mark", "/\xCC\x81", {"/\xCC\x81"}},
      {"CR LF is one", "a\r\nb", {"a", "\r\n", "b"}},
      {"flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA!", {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "!"}},
      {"two flags",
       "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7",
       {"\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"}},
      {"family (zero width joiners)",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
       {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"}},
      {"hangul syllable from jamo",
       "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB",
       {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"}},
      {"malformed bytes stand alone", "a\xC3\xCC\x81", {"a", "\xC3", "\xCC\x81"}},
      {"mark after malformed byte", "\x80\xCC\x81", {"\x80", "\xCC\x81"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clusters(c.input), c.expected);
    EXPECT_EQ(text::graphemeCount(c.input), c.expected.size());
  }
}

}  // namespace tavrin
