#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/Text.h"

namespace tavrin::chords {

// The few Unicode questions chord text asks, answered by the text module
// (TavrinCore/platform/Text.h) in the chord grammar's terms. Chord text comes
// from song files, scores and typing, so it is walked by user-perceived
// character (extended grapheme cluster), never by byte: a combining mark
// after a letter makes it another character, and CR LF is one character.
// Bytes that are not valid UTF-8 each count as one character of their own
// and are copied, never replaced, so any text that is no chord comes back
// byte for byte from every rewriting operation.

// A text split into its characters; each view points into the text.
using Chars = std::vector<std::string_view>;
// A run of characters of a text, without copying them.
using CharSpan = std::span<const std::string_view>;

Chars characters(std::string_view text);

// The characters of a token, kept on the stack when there are few (a chord
// word has a handful), so reading a token allocates nothing.
class CharList {
 public:
  explicit CharList(std::string_view text);
  CharList(const CharList&) = delete;
  CharList& operator=(const CharList&) = delete;

  CharSpan span() const { return big_.empty() ? CharSpan(small_.data(), count_) : CharSpan(big_); }
  operator CharSpan() const { return span(); }
  size_t size() const { return span().size(); }
  std::string_view operator[](size_t i) const { return span()[i]; }

 private:
  std::array<std::string_view, 24> small_;
  size_t count_ = 0;
  Chars big_;
};

// Unicode letters and numbers, judged by a character's first code point.
bool isLetterText(std::string_view ch);
bool isNumberText(std::string_view ch);
bool isLowerCaseLetterText(std::string_view ch);
inline bool isLetter(std::string_view ch) {
  if (ch.size() == 1) return ((ch[0] | 0x20) >= 'a' && (ch[0] | 0x20) <= 'z');
  return isLetterText(ch);
}
inline bool isNumber(std::string_view ch) {
  if (ch.size() == 1) return ch[0] >= '0' && ch[0] <= '9';
  return isNumberText(ch);
}
inline bool isLowerCaseLetter(std::string_view ch) {
  if (ch.size() == 1) return ch[0] >= 'a' && ch[0] <= 'z';
  return isLowerCaseLetterText(ch);
}

// Case mapping for comparisons and for the one letter a rewrite changes
// (a root or bass letter, always valid UTF-8).
std::string lowerCased(std::string_view text);
std::string upperCased(std::string_view text);

// A character compares as a text at or above lo and at or below hi (the
// chord grammar's "between A and G"), in its composed form: an A with a
// combining acute is the letter Á, which lies beyond G.
bool betweenComposed(std::string_view ch, std::string_view lo, std::string_view hi);
inline bool between(std::string_view ch, std::string_view lo, std::string_view hi) {
  if (ch.size() == 1) return ch >= lo && ch <= hi;
  return betweenComposed(ch, lo, hi);
}

// The characters from index `from` begin with those of `word`, character by
// character (a letter carrying a combining mark is not the plain letter).
bool beginsWithText(CharSpan chars, size_t from, std::string_view word);
inline bool beginsWith(CharSpan chars, size_t from, std::string_view word) {
  bool ascii = true;
  for (char c : word) ascii = ascii && c > 0x20 && c < 0x7F;
  if (!ascii) return beginsWithText(chars, from, word);
  // A printable ASCII word: one character per byte.
  if (from > chars.size() || chars.size() - from < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (chars[from + k].size() != 1 || chars[from + k][0] != word[k]) return false;
  return true;
}

// The characters from `from` to `to` joined back into text.
std::string joined(CharSpan chars, size_t from, size_t to);
inline std::string joined(CharSpan chars, size_t from = 0) {
  return joined(chars, from, chars.size());
}

// Separators between chord tokens: space, tab and line feed (a CR LF pair is
// one character and no separator).
inline bool isChordSeparator(std::string_view ch) {
  return ch == " " || ch == "\t" || ch == "\n";
}

// Calls token(text) for every run of non-separators and separator(text) for
// every separator, in order; an empty run between separators is not reported.
template <class Token, class Separator>
void forEachToken(std::string_view text, Token&& token, Separator&& separator);

// Walks the characters of a text without keeping them: f(character).
template <class F>
void forEachCharacter(std::string_view s, F&& f) {
  // Printable ASCII, tabs and line feeds: every byte is a character of its
  // own (CR LF, the one ASCII pair that joins, needs a carriage return).
  bool simple = true;
  for (char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (!((b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n')) {
      simple = false;
      break;
    }
  }
  if (simple) {
    for (size_t i = 0; i < s.size(); ++i) f(s.substr(i, 1));
    return;
  }
  for (auto ch : text::graphemes(s)) f(ch);
}

template <class Token, class Separator>
void forEachToken(std::string_view text, Token&& token, Separator&& separator) {
  size_t start = 0;
  auto at = [&](std::string_view ch) { return static_cast<size_t>(ch.data() - text.data()); };
  auto visit = [&](std::string_view ch) {
    if (!isChordSeparator(ch)) return;
    const size_t i = at(ch);
    if (i > start) token(text.substr(start, i - start));
    separator(ch);
    start = i + ch.size();
  };
  forEachCharacter(text, visit);
  if (text.size() > start) token(text.substr(start));
}

}  // namespace tavrin::chords
