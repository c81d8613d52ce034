#include "TavrinCore/PDFScore/PDFPartName.h"

#include <vector>

#include "TavrinCore/platform/Text.h"

namespace tavrin {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Consumes one or more digits at `at`; false when there is none.
bool digits(std::string_view s, size_t& at) {
  const size_t start = at;
  while (at < s.size() && isDigit(s[at])) ++at;
  return at > start;
}

bool literal(std::string_view s, size_t& at, std::string_view word) {
  if (s.substr(at, word.size()) != word) return false;
  at += word.size();
  return true;
}

// dddd-dd-dd, the whole piece.
bool isDate(std::string_view s) {
  if (s.size() != 10) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i == 4 || i == 7) {
      if (s[i] != '-') return false;
    } else if (!isDigit(s[i])) {
      return false;
    }
  }
  return true;
}

// "part N of M", optionally followed by " K", the whole (lower-cased) piece.
bool isPartCount(std::string_view s) {
  size_t at = 0;
  if (!literal(s, at, "part ") || !digits(s, at) || !literal(s, at, " of ") || !digits(s, at))
    return false;
  if (at == s.size()) return true;
  return literal(s, at, " ") && digits(s, at) && at == s.size();
}

}  // namespace

PDFPartName::Result PDFPartName::parse(std::string_view fileName) {
  std::string_view name = fileName;
  // A short extension ("pdf") goes; a long tail after a dot is part of the name.
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    if (text::graphemeCount(name.substr(dot)) < 6) name = name.substr(0, dot);
  }

  std::vector<std::string_view> pieces;
  constexpr std::string_view separator = " - ";
  size_t start = 0;
  while (true) {
    const size_t found = name.find(separator, start);
    const std::string_view piece = text::trimmedBlanks(
        name.substr(start, found == std::string_view::npos ? found : found - start));
    if (!piece.empty()) pieces.push_back(piece);
    if (found == std::string_view::npos) break;
    start = found + separator.size();
  }

  Result result;
  std::string song;
  bool anySong = false;
  for (const auto piece : pieces) {
    if (isDate(piece)) continue;
    const std::string lowered = text::lower(piece);
    if (isPartCount(lowered)) continue;
    if (!result.part) {
      bool instrument = false;
      for (const auto word : instrumentWords) {
        if (lowered.find(word) != std::string::npos) {
          instrument = true;
          break;
        }
      }
      if (instrument) {
        result.part = std::string(piece);
        continue;
      }
    }
    if (anySong) song += separator;
    song += piece;
    anySong = true;
  }
  if (anySong) result.song = std::move(song);
  return result;
}

}  // namespace tavrin
