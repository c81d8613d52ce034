#pragma once

// Unicode text: the one place where UTF-8 is decoded and where white space,
// letters, numbers, case and user-perceived characters are decided. Song
// names, folder names, typed positions and chord text all come from outside
// (files, the file system, peers), so every reader of text walks it through
// these functions; no other decoder may decide differently what a malformed
// byte means.
//
// Malformed UTF-8 (a lone continuation byte, an overlong form such as
// "\xC0\xAF" for "/", a surrogate, a value past U+10FFFF, a sequence cut short
// or broken by a byte that does not continue it) reads byte by byte: each
// such byte is one U+FFFD, and the byte after it starts afresh. So a
// malformed lead byte never swallows the "/" or "." that follows it, and no
// overlong form ever turns into the character it spells.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace tavrin::text {

// What stands in for a malformed byte.
inline constexpr char32_t kReplacement = 0xFFFD;

// One code point and the bytes it was read from.
struct CodePoint {
  char32_t value = 0;
  size_t begin = 0;  // byte range in the text
  size_t end = 0;
  bool valid = true;  // false: one malformed byte, read as kReplacement

  bool operator==(const CodePoint&) const = default;
};

namespace detail {
CodePoint decodeMultiByte(std::string_view text, size_t at);
}

// The code point whose bytes start at `at` (which must be < text.size()).
inline CodePoint decodeAt(std::string_view text, size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return {b, at, at + 1, true};
  return detail::decodeMultiByte(text, at);
}

// A walk over the code points of a text, without copying it:
// `for (CodePoint c : text::codePoints(s))`.
class CodePoints {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = CodePoint;
    using difference_type = std::ptrdiff_t;
    using pointer = const CodePoint*;
    using reference = const CodePoint&;

    iterator() = default;
    iterator(std::string_view text, size_t at) : text_(text) { load(at); }
    const CodePoint& operator*() const { return current_; }
    const CodePoint* operator->() const { return &current_; }
    iterator& operator++() {
      load(current_.end);
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& other) const { return current_.begin == other.current_.begin; }

   private:
    void load(size_t at) {
      if (at < text_.size())
        current_ = decodeAt(text_, at);
      else
        current_ = {0, text_.size(), text_.size(), true};
    }
    std::string_view text_;
    CodePoint current_;
  };

  explicit CodePoints(std::string_view text) : text_(text) {}
  iterator begin() const { return iterator(text_, 0); }
  iterator end() const { return iterator(text_, text_.size()); }

 private:
  std::string_view text_;
};

inline CodePoints codePoints(std::string_view text) {
  return CodePoints(text);
}

// Whether every byte of the text belongs to well-formed UTF-8.
bool isValid(std::string_view text);

// The text with each malformed byte replaced by U+FFFD; valid text comes back
// unchanged.
std::string valid(std::string_view text);

// The number of code points (a malformed byte counts as one).
size_t codePointCount(std::string_view text);

// Appends the UTF-8 form of a code point; a surrogate or a value past
// U+10FFFF appends U+FFFD instead.
void append(std::string& out, char32_t value);

// Canonical composition (NFC): the form file names and comparisons use, so
// that "é" typed as one code point or as "e" + accent is the same text.
// Malformed bytes become U+FFFD first.
std::string nfc(std::string_view text);

// ---- Classes of code points ----

// Spaces and tabs: the tab and the Unicode space separators (category Zs,
// no-break spaces included), but no line break.
bool isBlank(char32_t c);

// Line breaks: LF, VT, FF, CR, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
bool isLineBreak(char32_t c);

// White space and line breaks: blanks and line breaks together (the Unicode
// White_Space property).
inline bool isWhitespace(char32_t c) {
  return isBlank(c) || isLineBreak(c);
}

// Control characters (category Cc: C0, DEL and C1).
inline bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Letters of any script (categories Lu, Ll, Lt, Lm, Lo).
bool isLetter(char32_t c);

// Lower-case letters (category Ll): "a", "ß", "ø", but not "ª" or a title
// case letter.
bool isLowerCaseLetter(char32_t c);

// Numbers of any script (categories Nd, Nl, No): decimal digits of every
// script, superscripts, fractions, Roman numerals, circled numbers.
bool isNumber(char32_t c);

// ---- Whole texts ----

// The text without white space and line breaks at either end.
std::string_view trimmed(std::string_view text);

// The text without blanks (spaces and tabs, no line breaks) at either end.
std::string_view trimmedBlanks(std::string_view text);

// Whether the text holds nothing but blanks (an empty text does).
bool isBlankText(std::string_view text);

// Lower case, code point by code point, with the one expansion that needs
// more than one code point (capital I with dot above becomes "i" + dot).
// Malformed bytes become U+FFFD.
std::string lower(std::string_view text);

// Upper case, code point by code point, with the expansions a musician's
// text meets ("ß" becomes "SS", the Latin ligatures split). Malformed bytes
// become U+FFFD.
std::string upper(std::string_view text);

// ---- User-perceived characters (extended grapheme clusters) ----

// A walk over the user-perceived characters of a text: "e" + combining
// accent is one, a flag is one, CR LF is one. Each is a view of the text's
// own bytes; a malformed byte is a character of its own.
class Graphemes {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = const std::string_view&;

    iterator() = default;
    iterator(std::string_view text, size_t at) : text_(text) { load(at); }
    const std::string_view& operator*() const { return current_; }
    const std::string_view* operator->() const { return &current_; }
    iterator& operator++() {
      load(end_);
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& other) const { return begin_ == other.begin_; }

   private:
    void load(size_t at);
    std::string_view text_;
    std::string_view current_;
    size_t begin_ = 0;
    size_t end_ = 0;
  };

  explicit Graphemes(std::string_view text) : text_(text) {}
  iterator begin() const { return iterator(text_, 0); }
  iterator end() const { return iterator(text_, text_.size()); }

 private:
  std::string_view text_;
};

inline Graphemes graphemes(std::string_view text) {
  return Graphemes(text);
}

// The byte length of the user-perceived character that starts at `at`.
size_t graphemeLength(std::string_view text, size_t at);

// The number of user-perceived characters.
size_t graphemeCount(std::string_view text);

}  // namespace tavrin::text
