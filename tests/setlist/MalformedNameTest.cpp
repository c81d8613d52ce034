// Names made from outside text (song names from files, folder names from the
// file system) must stay one harmless file name whatever bytes arrive.
#include <algorithm>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/setlist/Trim.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

using namespace std::string_literals;

struct Malformed {
  const char* name;
  std::string bytes;
};

// Each kind of malformed UTF-8, placed where it could hide or forge a
// separator, a dot or a NUL.
const Malformed kMalformed[] = {
    {"lead byte before a slash", "\xC3/../x"},
    {"lone continuation", "\x80/..\xBF"},
    {"continuations only", "\x80\x81\x82"},
    {"overlong slash", "\xC0\xAF..\xC0\xAFx"},
    {"overlong slash, three bytes",
     "a\xE0\x80\xAF"
     "b"},
    {"overlong slash, four bytes",
     "a\xF0\x80\x80\xAF"
     "b"},
    {"overlong dots", "\xC0\xAE\xC0\xAE"},
    {"overlong NUL", "x\xC0\x80y"},
    {"truncated two-byte", "x\xC3"},
    {"truncated three-byte before a slash", "\xE2\x82/etc"},
    {"truncated four-byte before dots", "\xF0\x9F\x8E.."},
    {"high surrogate", "\xED\xA0\x80/x"},
    {"low surrogate", "\xED\xBF\xBF"},
    {"past U+10FFFF", "\xF4\x90\x80\x80"},
    {"FE and FF", "\xFE\xFF"},
    {"NUL inside", "a\0/../b"s},
    {"NUL alone", "\0"s},
    {"dot dot", ".."},
    {"dots behind a malformed lead", "\xC3.."},
    {"escape sequence", "\x1B[2J"},
    {"C1 control",
     "a\xC2\x9B"
     "b"},
    {"DEL", "a\x7F"},
    {"slash with a combining mark", "/\xCC\x81../x"},
    {"colon with a combining mark", ":\xCC\x81x"},
    {"line breaks and dots", "\r\n..\n/"},
};

// One file name that names nothing but itself inside its folder.
void expectHarmlessName(const std::string& name) {
  EXPECT_TRUE(text::isValid(name)) << name;
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_EQ(name.find('\0'), std::string::npos);
  EXPECT_NE(name, ".");
  EXPECT_NE(name, "..");
  EXPECT_FALSE(name.starts_with('.')) << name;
  for (const text::CodePoint c : text::codePoints(name))
    EXPECT_FALSE(text::isControl(c.value)) << std::hex << static_cast<uint32_t>(c.value);
}

}  // namespace

TEST(MalformedNames, NoCleanerLetsASeparatorDotsNulOrControlThrough) {
  const fs::path folder = "/shows/Friday/Songs/Intro";
  for (const auto& c : kMalformed) {
    SCOPED_TRACE(c.name);
    // Also behind and in front of ordinary text, so nothing joins the neighbour.
    for (const std::string& input : {c.bytes, "Song " + c.bytes, c.bytes + " Live"}) {
      expectHarmlessName(ShowFiles::safeFileName(input));

      const fs::path url = ShowFiles::songFileURL(Song::make(Uuid::random(), input), folder, {});
      EXPECT_EQ(url.parent_path(), folder);
      expectHarmlessName(url.filename().string());

      // A blank song name takes the folder's name through the same cleaner.
      std::string folderName = input;
      std::replace(folderName.begin(), folderName.end(), '/', '_');
      std::erase(folderName, '\0');
      const fs::path other = fs::path("/shows") / (folderName.empty() ? "x" : folderName);
      const fs::path fromFolder = ShowFiles::songFileURL(Song::make(Uuid::random(), ""), other, {});
      EXPECT_EQ(fromFolder.parent_path(), other.lexically_normal());
      expectHarmlessName(fromFolder.filename().string());

      // Trimming keeps malformed bytes where they are (they are not white space)
      // and never cuts a sequence in half.
      const std::string trimmed = trimSpacesAndBreaks(input);
      EXPECT_NE(input.find(trimmed), std::string::npos);
      EXPECT_EQ(text::codePointCount(trimmed) <= text::codePointCount(input), true);
    }
  }
}

TEST(MalformedNames, GeneratedBytesNeverMakeAHarmfulName) {
  // Texts drawn from the bytes that matter: separators, dots, NUL, controls,
  // lead and continuation bytes, a combining mark's bytes. Any input must do.
  const unsigned char pieces[] = {'/',  '.',  ':',  0,    '\n', ' ',  'a',  0x1B, 0x7F,
                                  0x80, 0xAF, 0xAE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xCC,
                                  0x81, 0x85, 0xE0, 0xED, 0xA0, 0xF0, 0xF4, 0x90, 0xFF};
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const size_t length = random() % 12;
    for (size_t i = 0; i < length; ++i)
      input += static_cast<char>(pieces[random() % sizeof pieces]);
    SCOPED_TRACE(::testing::PrintToString(input));
    expectHarmlessName(ShowFiles::safeFileName(input));
    if (::testing::Test::HasFailure()) break;
  }
}

TEST(MalformedNames, MalformedBytesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string input, expected;
  };
  const Case cases[] = {
      {"the lead byte no longer hides the slash", "\xC3/../x", "\xEF\xBF\xBD-..-x"},
      {"overlong slash is not a slash",
       "a\xC0\xAF"
       "b",
       "a\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},
      {"NUL and controls are dropped",
       "a\0b\x1B\xC2\x85"
       "c"s,
       "abc"},
      {"a slash with a mark is still a separator",
       "A/\xCC\x81"
       "B",
       "A-B"},
      {"a leading malformed byte is kept as one character", "\x80.x", "\xEF\xBF\xBD.x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShowFiles::safeFileName(c.input), c.expected);
  }
  // Malformed bytes count as one character each toward the 200.
  const std::string long_ = std::string(150, 'a') + std::string(100, '\x80');
  EXPECT_EQ(text::codePointCount(ShowFiles::safeFileName(long_)), 200u);
}

}  // namespace tavrin
