#include "TavrinCore/chords/ChordCharacters.h"

#include <cstdlib>

#include <utf8proc.h>

namespace tavrin::chords {

namespace {

// The code point at the start of s, or -1 when the bytes there are not UTF-8;
// `length` gets the bytes it takes (1 for an invalid byte).
utf8proc_int32_t firstCodePoint(std::string_view s, size_t& length) {
  utf8proc_int32_t cp = -1;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                  static_cast<utf8proc_ssize_t>(s.size()), &cp);
  if (n <= 0) {
    length = 1;
    return -1;
  }
  length = static_cast<size_t>(n);
  return cp;
}

utf8proc_category_t category(std::string_view ch) {
  size_t length = 0;
  const auto cp = firstCodePoint(ch, length);
  return cp < 0 ? UTF8PROC_CATEGORY_CN : utf8proc_category(cp);
}

template <class Map>
std::string mapped(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(map(b)));
      ++i;
      continue;
    }
    size_t length = 0;
    const auto cp = firstCodePoint(text.substr(i), length);
    if (cp < 0) {
      out.push_back(text[i]);
    } else {
      utf8proc_uint8_t buf[4];
      const auto n = utf8proc_encode_char(map(cp), buf);
      out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
    }
    i += length;
  }
  return out;
}

}  // namespace

Chars characters(std::string_view text) {
  Chars out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // Two ASCII characters never join, except CR LF: the common case needs no
    // Unicode tables.
    if (b < 0x80 && (i + 1 == text.size() || static_cast<unsigned char>(text[i + 1]) < 0x80) &&
        !(b == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      out.push_back(text.substr(i, 1));
      ++i;
      continue;
    }
    size_t length = 0;
    auto cp = firstCodePoint(text.substr(i), length);
    const size_t start = i;
    i += length;
    if (cp < 0) {
      out.push_back(text.substr(start, 1));
      continue;
    }
    utf8proc_int32_t state = 0;
    while (i < text.size()) {
      size_t nextLength = 0;
      const auto next = firstCodePoint(text.substr(i), nextLength);
      if (next < 0 || utf8proc_grapheme_break_stateful(cp, next, &state)) break;
      cp = next;
      i += nextLength;
    }
    out.push_back(text.substr(start, i - start));
  }
  return out;
}

bool isLetter(std::string_view ch) {
  switch (category(ch)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

bool isNumber(std::string_view ch) {
  switch (category(ch)) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

bool isLowerCaseLetter(std::string_view ch) { return category(ch) == UTF8PROC_CATEGORY_LL; }

std::string lowerCased(std::string_view text) {
  return mapped(text, [](utf8proc_int32_t cp) { return utf8proc_tolower(cp); });
}

std::string upperCased(std::string_view text) {
  return mapped(text, [](utf8proc_int32_t cp) { return utf8proc_toupper(cp); });
}

bool between(std::string_view ch, std::string_view lo, std::string_view hi) {
  if (ch.size() == 1) return ch >= lo && ch <= hi;
  if (ch.empty()) return false;
  // Compare the composed form; utf8proc wants a terminated string.
  const std::string owned(ch);
  utf8proc_uint8_t* composed = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(owned.c_str()));
  if (!composed) return false;  // not UTF-8: no letter
  const std::string_view c(reinterpret_cast<const char*>(composed));
  const bool inside = c >= lo && c <= hi;
  std::free(composed);
  return inside;
}

bool beginsWith(const Chars& chars, size_t from, std::string_view word) {
  const Chars wordChars = characters(word);
  if (from > chars.size() || chars.size() - from < wordChars.size()) return false;
  for (size_t i = 0; i < wordChars.size(); ++i)
    if (chars[from + i] != wordChars[i]) return false;
  return true;
}

std::string joined(const Chars& chars, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < chars.size(); ++i) out.append(chars[i]);
  return out;
}

}  // namespace tavrin::chords
