#include "TavrinCore/chords/ChordCharacters.h"

#include <algorithm>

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

// Most chord text is printable ASCII, where every byte is a character of its
// own (CR LF, the one ASCII pair that joins, holds no printable byte).
bool isPrintableAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
}

}  // namespace

Chars characters(std::string_view s) {
  Chars out;
  out.reserve(s.size());
  if (isPrintableAscii(s)) {
    for (size_t i = 0; i < s.size(); ++i) out.push_back(s.substr(i, 1));
    return out;
  }
  for (auto ch : text::graphemes(s)) out.push_back(ch);
  return out;
}

CharList::CharList(std::string_view s) {
  auto add = [&](std::string_view ch) {
    if (big_.empty() && count_ < small_.size()) {
      small_[count_++] = ch;
      return;
    }
    if (big_.empty())
      big_.assign(small_.begin(), small_.begin() + static_cast<std::ptrdiff_t>(count_));
    big_.push_back(ch);
  };
  if (isPrintableAscii(s)) {
    for (size_t i = 0; i < s.size(); ++i) add(s.substr(i, 1));
    return;
  }
  for (auto ch : text::graphemes(s)) add(ch);
}

bool isLetterText(std::string_view ch) {
  return text::isLetter(firstOf(ch));
}
bool isNumberText(std::string_view ch) {
  return text::isNumber(firstOf(ch));
}
bool isLowerCaseLetterText(std::string_view ch) {
  return text::isLowerCaseLetter(firstOf(ch));
}

std::string lowerCased(std::string_view s) {
  return text::lower(s);
}
std::string upperCased(std::string_view s) {
  return text::upper(s);
}

bool betweenComposed(std::string_view ch, std::string_view lo, std::string_view hi) {
  if (ch.empty() || !text::isValid(ch)) return false;
  const std::string composed = text::nfc(ch);
  return composed >= lo && composed <= hi;
}

bool beginsWithText(CharSpan chars, size_t from, std::string_view word) {
  size_t i = from;
  for (auto w : text::graphemes(word)) {
    if (i >= chars.size() || chars[i] != w) return false;
    ++i;
  }
  return true;
}

std::string joined(CharSpan chars, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < chars.size(); ++i) out.append(chars[i]);
  return out;
}

}  // namespace tavrin::chords
