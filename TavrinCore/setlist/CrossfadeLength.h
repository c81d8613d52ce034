#pragma once

#include <cstdint>
#include <string>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// The overlap of a crossfade between songs: the last n bars or beats of the
// leaving song, or from the start of one of its parts.
struct CrossfadeLength {
  enum class Kind { bars, beats, fromPart };

  Kind kind = Kind::bars;
  int64_t count = 1;  // bars or beats; 0 for fromPart
  std::string part;   // fromPart only

  static CrossfadeLength bars(int64_t n) { return {Kind::bars, n, {}}; }
  static CrossfadeLength beats(int64_t n) { return {Kind::beats, n, {}}; }
  static CrossfadeLength fromPart(std::string name) { return {Kind::fromPart, 0, std::move(name)}; }

  bool operator==(const CrossfadeLength&) const = default;

  // Lenient about ranges (clamped), strict about shape.
  static CrossfadeLength decode(const json::Reader& reader);
  json::Value encode() const;
};

}  // namespace tavrin
