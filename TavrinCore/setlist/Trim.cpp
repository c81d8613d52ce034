#include "TavrinCore/setlist/Trim.h"

#include <cstdint>

namespace tavrin {

namespace {

bool isSpace(char32_t c) {
  if (c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680) return true;
  if (c >= 0x2000 && c <= 0x200A) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the code point at `i`; returns its length in bytes (1 for bad bytes).
size_t decodeAt(std::string_view s, size_t i, char32_t& out) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    out = 0xFFFD;
    return 1;
  }
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  out = c;
  return n;
}

}  // namespace

std::string trimSpacesAndBreaks(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    char32_t c;
    const size_t n = decodeAt(text, begin, c);
    if (!isSpace(c)) break;
    begin += n;
  }
  size_t end = begin;
  size_t i = begin;
  while (i < text.size()) {
    char32_t c;
    const size_t n = decodeAt(text, i, c);
    i += n;
    if (!isSpace(c)) end = i;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace tavrin
