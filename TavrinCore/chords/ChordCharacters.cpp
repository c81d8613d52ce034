#include "TavrinCore/chords/ChordCharacters.h"

#include "TavrinCore/platform/Text.h"

namespace tavrin::chords {

namespace {

// The first code point of a character; a malformed byte is no letter or
// number of any kind.
char32_t firstOf(std::string_view ch) {
  if (ch.empty()) return text::kReplacement;
  const auto c = text::decodeAt(ch, 0);
  return c.valid ? c.value : text::kReplacement;
}

}  // namespace

Chars characters(std::string_view s) {
  Chars out;
  out.reserve(s.size());
  for (auto ch : text::graphemes(s)) out.push_back(ch);
  return out;
}

bool isLetter(std::string_view ch) { return text::isLetter(firstOf(ch)); }
bool isNumber(std::string_view ch) { return text::isNumber(firstOf(ch)); }
bool isLowerCaseLetter(std::string_view ch) { return text::isLowerCaseLetter(firstOf(ch)); }

std::string lowerCased(std::string_view s) { return text::lower(s); }
std::string upperCased(std::string_view s) { return text::upper(s); }

bool between(std::string_view ch, std::string_view lo, std::string_view hi) {
  if (ch.size() == 1) return ch >= lo && ch <= hi;
  if (ch.empty() || !text::isValid(ch)) return false;
  const std::string composed = text::nfc(ch);
  return composed >= lo && composed <= hi;
}

bool beginsWith(const Chars& chars, size_t from, std::string_view word) {
  size_t i = from;
  for (auto w : text::graphemes(word)) {
    if (i >= chars.size() || chars[i] != w) return false;
    ++i;
  }
  return true;
}

std::string joined(const Chars& chars, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < chars.size(); ++i) out.append(chars[i]);
  return out;
}

}  // namespace tavrin::chords
