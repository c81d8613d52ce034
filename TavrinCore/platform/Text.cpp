#include "TavrinCore/platform/Text.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>

namespace tavrin::text {

namespace detail {

// Well-formed sequences, by lead byte (the table of well-formed UTF-8 byte
// sequences): the second byte's range excludes overlong forms (E0, F0),
// surrogates (ED) and values past U+10FFFF (F4); C0, C1 and F5..FF never
// lead anything.
CodePoint decodeMultiByte(std::string_view text, size_t at) {
  const CodePoint bad{kReplacement, at, at + 1, false};
  const auto lead = static_cast<unsigned char>(text[at]);
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return bad;
  }
  if (text.size() - at < length) return bad;
  for (size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[at + k]);
    if (b < low || b > high) return bad;
    low = 0x80;
    high = 0xBF;
    value = (value << 6) | (b & 0x3F);
  }
  return {value, at, at + length, true};
}

}  // namespace detail

namespace {

utf8proc_category_t category(char32_t c) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(c));
}

// The text rebuilt code point by code point; malformed bytes arrive as U+FFFD.
template <class F>
std::string mapped(std::string_view text, F map) {
  std::string out;
  out.reserve(text.size());
  for (const CodePoint c : codePoints(text)) map(out, c.value);
  return out;
}

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

bool isValid(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const CodePoint c = detail::decodeMultiByte(text, i);
    if (!c.valid) return false;
    i = c.end;
  }
  return true;
}

std::string valid(std::string_view text) {
  if (isValid(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (const CodePoint c : codePoints(text)) {
    if (c.valid)
      out.append(text.substr(c.begin, c.end - c.begin));
    else
      append(out, kReplacement);
  }
  return out;
}

size_t codePointCount(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) i = decodeAt(text, i).end;
  return n;
}

void append(std::string& out, char32_t value) {
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = kReplacement;
  if (value < 0x80) {
    out += static_cast<char>(value);
  } else if (value < 0x800) {
    out += static_cast<char>(0xC0 | (value >> 6));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else if (value < 0x10000) {
    out += static_cast<char>(0xE0 | (value >> 12));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (value >> 18));
    out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (value & 0x3F));
  }
}

std::string nfc(std::string_view text) {
  // ASCII is its own normal form.
  bool ascii = true;
  for (char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::string(text);
  const std::string clean = valid(text);
  utf8proc_uint8_t* result = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(clean.data()),
                   static_cast<utf8proc_ssize_t>(clean.size()), &result,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  std::unique_ptr<utf8proc_uint8_t, FreeDeleter> owned(result);
  // Valid input only fails when memory runs out; the text then stays as it was.
  if (length < 0) return clean;
  return std::string(reinterpret_cast<const char*>(result), static_cast<size_t>(length));
}

bool isBlank(char32_t c) {
  if (c < 0x80) return c == ' ' || c == '\t';
  return category(c) == UTF8PROC_CATEGORY_ZS;
}

bool isLineBreak(char32_t c) {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isLetter(char32_t c) {
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  switch (category(c)) {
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

bool isLowerCaseLetter(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z';
  return category(c) == UTF8PROC_CATEGORY_LL;
}

bool isNumber(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  switch (category(c)) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

namespace {

template <class Pred>
std::string_view trimmedBy(std::string_view text, Pred strip) {
  size_t begin = 0;
  while (begin < text.size()) {
    const CodePoint c = decodeAt(text, begin);
    if (!strip(c.value)) break;
    begin = c.end;
  }
  // Strip from the back, one code point at a time, so a long line costs only its blank tail.
  size_t end = text.size();
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && end - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    const CodePoint c = decodeAt(text, start);
    if (c.end != end) {
      // Malformed bytes at the tail: only a walk from the front knows where code points begin.
      size_t last = begin;
      for (size_t i = begin; i < end;) {
        const CodePoint d = decodeAt(text, i);
        i = d.end > i ? d.end : i + 1;
        if (!strip(d.value)) last = i;
      }
      end = last;
      break;
    }
    if (!strip(c.value)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

std::string_view trimmed(std::string_view text) {
  return trimmedBy(text, isWhitespace);
}

std::string_view trimmedBlanks(std::string_view text) {
  return trimmedBy(text, isBlank);
}

bool isBlankText(std::string_view text) {
  for (const CodePoint c : codePoints(text))
    if (!isBlank(c.value)) return false;
  return true;
}

std::string lower(std::string_view text) {
  return mapped(text, [](std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else if (c == 0x130) {  // İ: the dot stays, as a combining mark
      out += 'i';
      append(out, 0x307);
    } else {
      append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    }
  });
}

std::string upper(std::string_view text) {
  return mapped(text, [](std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      return;
    }
    // Code points whose upper case is more than one code point; the simple
    // mapping would leave them unchanged.
    switch (c) {
      case 0xDF:  // ß
        out += "SS";
        return;
      case 0xFB00:
        out += "FF";
        return;
      case 0xFB01:
        out += "FI";
        return;
      case 0xFB02:
        out += "FL";
        return;
      case 0xFB03:
        out += "FFI";
        return;
      case 0xFB04:
        out += "FFL";
        return;
      case 0xFB05:
      case 0xFB06:
        out += "ST";
        return;
      case 0x149:  // ŉ
        append(out, 0x2BC);
        out += 'N';
        return;
      default:
        append(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c))));
    }
  });
}

void Graphemes::iterator::load(size_t at) {
  begin_ = at;
  end_ = at < text_.size() ? graphemeLength(text_, at) + at : text_.size();
  current_ = text_.substr(begin_, end_ - begin_);
}

size_t graphemeLength(std::string_view text, size_t at) {
  if (at >= text.size()) return 0;
  CodePoint first = decodeAt(text, at);
  // A malformed byte stands alone: nothing may join it and be hidden with it.
  if (!first.valid) return 1;
  utf8proc_int32_t state = 0;
  size_t end = first.end;
  char32_t previous = first.value;
  while (end < text.size()) {
    const auto b = static_cast<unsigned char>(text[end]);
    // Two printable ASCII characters never join (CR LF is the one pair that
    // does, and neither byte is printable).
    if (previous >= 0x20 && previous < 0x7F && b >= 0x20 && b < 0x7F) break;
    const CodePoint next = decodeAt(text, end);
    if (!next.valid) break;
    if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous),
                                         static_cast<utf8proc_int32_t>(next.value), &state))
      break;
    previous = next.value;
    end = next.end;
  }
  return end - at;
}

size_t graphemeCount(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) i += graphemeLength(text, i);
  return n;
}

}  // namespace tavrin::text
