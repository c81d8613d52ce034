#include "TavrinCore/players/StageMessage.h"

namespace tavrin {

namespace {

// Length of the UTF-8 sequence that starts with `lead`; a stray continuation
// byte counts as one so that broken input still moves forward.
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Bytes of the white-space character at `at`, or 0: ASCII space, tab, line
// breaks and the Unicode space separators.
size_t spaceAt(std::string_view text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = byte(at);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  if (c == 0xC2 && at + 1 < text.size() && (byte(at + 1) == 0xA0 || byte(at + 1) == 0x85)) return 2;
  if (at + 2 >= text.size()) return 0;
  const unsigned b1 = byte(at + 1), b2 = byte(at + 2);
  if (c == 0xE1 && b1 == 0x9A && b2 == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b1 == 0x80 && (b2 <= 0x8A || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF))
    return 3;                                           // U+2000-200A, 2028/9, 202F
  if (c == 0xE2 && b1 == 0x81 && b2 == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b1 == 0x80 && b2 == 0x80) return 3;  // U+3000
  return 0;
}

}  // namespace

std::string StageMessage::clean(std::string_view text) {
  std::string out;
  size_t characters = 0;
  bool pendingSpace = false;
  size_t i = 0;
  while (i < text.size()) {
    if (const size_t space = spaceAt(text, i); space > 0) {
      pendingSpace = !out.empty();
      i += space;
      continue;
    }
    size_t length = sequenceLength(static_cast<unsigned char>(text[i]));
    if (i + length > text.size()) length = text.size() - i;
    const size_t extra = pendingSpace ? 1 : 0;
    if (characters + extra + 1 > maxCharacters || out.size() + extra + length > maxBytes) break;
    if (pendingSpace) {
      out.push_back(' ');
      ++characters;
      pendingSpace = false;
    }
    out.append(text.substr(i, length));
    ++characters;
    i += length;
  }
  return out;
}

}  // namespace tavrin
