#pragma once

#include <string>
#include <string_view>
#include <vector>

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

Chars characters(std::string_view text);

// Unicode letters and numbers, judged by a character's first code point.
bool isLetter(std::string_view ch);
bool isNumber(std::string_view ch);
bool isLowerCaseLetter(std::string_view ch);

// Case mapping for comparisons and for the one letter a rewrite changes
// (a root or bass letter, always valid UTF-8).
std::string lowerCased(std::string_view text);
std::string upperCased(std::string_view text);

// A character compares as a text at or above lo and at or below hi (the
// chord grammar's "between A and G"), in its composed form: an A with a
// combining acute is the letter Á, which lies beyond G.
bool between(std::string_view ch, std::string_view lo, std::string_view hi);

// The characters from index `from` begin with those of `word`, character by
// character (a letter carrying a combining mark is not the plain letter).
bool beginsWith(const Chars& chars, size_t from, std::string_view word);

// The characters from `from` to `to` joined back into text.
std::string joined(const Chars& chars, size_t from, size_t to);
inline std::string joined(const Chars& chars, size_t from = 0) {
  return joined(chars, from, chars.size());
}

// Separators between chord tokens: space, tab and line feed (a CR LF pair is
// one character and no separator).
inline bool isChordSeparator(std::string_view ch) { return ch == " " || ch == "\t" || ch == "\n"; }

// Calls token(text) for every run of non-separators and separator(text) for
// every separator, in order; an empty run between separators is not reported.
template <class Token, class Separator>
void forEachToken(std::string_view text, Token&& token, Separator&& separator) {
  const Chars chars = characters(text);
  size_t start = 0;
  size_t startByte = 0;
  size_t byte = 0;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (isChordSeparator(chars[i])) {
      if (i > start) token(text.substr(startByte, byte - startByte));
      separator(chars[i]);
      start = i + 1;
      startByte = byte + chars[i].size();
    }
    byte += chars[i].size();
  }
  if (chars.size() > start) token(text.substr(startByte));
}

}  // namespace tavrin::chords
