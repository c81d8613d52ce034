#pragma once

#include <optional>
#include <string_view>

namespace tavrin {

// The reading of one chord symbol for key guessing and transposition. It is
// never printed: what is shown is always the stored chord text.
struct ChordSymbolInfo {
  enum class Quality { major, minor, diminished, augmented, suspended };

  int root = 0;  // pitch class 0…11, C = 0, after the accidental
  Quality quality = Quality::major;
  bool hasSeventh = false;  // a seventh or an upper extension is named

  bool operator==(const ChordSymbolInfo&) const = default;

  // The text read as one chord (after normalising it), or nothing: "N.C.",
  // bass-only words and texts with spaces read as nothing.
  static std::optional<ChordSymbolInfo> parse(std::string_view text);
};

}  // namespace tavrin
