#include "TavrinCore/platform/Base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavrin {

namespace {

using namespace std::string_literals;

// Shows bytes as hex, so a dropped or altered byte is plain in a failure.
std::string hex(const std::optional<std::string>& bytes) {
  if (!bytes) return "nothing";
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : *bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

}  // namespace

TEST(Base64, KnownTextsBothWays) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"one byte, two pads", "f", "Zg=="},
      {"two bytes, one pad", "fo", "Zm8="},
      {"three bytes, no pad", "foo", "Zm9v"},
      {"four bytes", "foob", "Zm9vYg=="},
      {"five bytes", "fooba", "Zm9vYmE="},
      {"six bytes", "foobar", "Zm9vYmFy"},
      {"zero byte", "\0"s, "AA=="},
      {"zero bytes inside", "a\0\0b"s, "YQAAYg=="},
      {"high bytes", "\xff\xfe\xfd", "//79"},
      {"plus and slash", "\xfb\xff", "+/8="},
      // Every one of the 64 digits in turn, so no digit decodes to another.
      {"whole alphabet",
       "\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97\x61\x96\x9b\x71"
       "\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e"
       "\xbb\xf3\xdf\xbf"s,
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base64::encode(c.bytes), c.text);
    const auto decoded = base64::decode(c.text);
    EXPECT_EQ(decoded, c.bytes) << hex(decoded) << "instead of " << hex(c.bytes);
  }
}

TEST(Base64, RefusesWhatIsNotWellFormed) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"length 1 mod 4", "Z"},
      {"length 2 mod 4", "Zg"},
      {"length 3 mod 4", "Zg="},
      {"length 5", "Zm9vY"},
      {"length 6 without padding", "Zm9vYg"},
      {"length 7", "Zm9vYmE"},
      {"space", "Zm 9"},
      {"line break", "Zm9v\nYmFy"},
      {"trailing line break", "Zm9vYmFy\n"},
      {"URL-safe minus", "-_8="},
      {"URL-safe underscore", "Zm9_"},
      {"exclamation mark", "Zm9!"},
      {"zero byte", "Zm\0v"s},
      {"high byte", "Zm9\xc3"},
      {"padding only", "===="},
      {"three pads", "Z==="},
      {"pad first", "=Zm9"},
      {"pad before data", "Zg=a"},
      {"padding inside", "Zg==Zm9v"},
      {"one pad inside", "Zm8=Zm9v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = base64::decode(c.text);
    EXPECT_FALSE(decoded) << hex(decoded);
  }
}

TEST(Base64, EveryByteValueInEveryPlaceComesBack) {
  // Each byte value at each of the three places of a group, in texts of
  // every length modulo 3 (so with two, one and no pads), between
  // neighbours that differ from it.
  for (int value = 0; value < 256; ++value) {
    for (size_t length = 1; length <= 6; ++length) {
      for (size_t place = 0; place < length; ++place) {
        std::string bytes(length, '\0');
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(0x5a ^ (i * 37));
        bytes[place] = static_cast<char>(value);
        const std::string text = base64::encode(bytes);
        ASSERT_EQ(text.size(), (length + 2) / 3 * 4) << value << " at " << place;
        const auto decoded = base64::decode(text);
        ASSERT_EQ(decoded, bytes) << "value " << value << " at " << place << " of " << length
                                  << ": " << hex(decoded);
      }
    }
  }
  // And all of them in one text.
  std::string all;
  for (int value = 0; value < 256; ++value) all += static_cast<char>(value);
  EXPECT_EQ(base64::decode(base64::encode(all)), all);
  EXPECT_EQ(base64::encode(all).substr(0, 16), "AAECAwQFBgcICQoL");
  EXPECT_EQ(base64::encode(all).substr(320), "8PHy8/T19vf4+fr7/P3+/w==");
}

}  // namespace tavrin
