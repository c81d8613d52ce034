#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

class TempoMap;

// The overlap of a crossfade between songs: the last n bars or beats of the
// leaving song, or from the start of one of its parts. Setlist entries store
// it; the crossfade planner and the timecode plan turn it into frames.
struct CrossfadeLength {
  enum class Kind { bars, beats, fromPart };

  static constexpr int64_t barMin = 1;
  static constexpr int64_t barMax = 64;
  static constexpr int64_t beatMin = 1;
  static constexpr int64_t beatMax = 256;

  Kind kind = Kind::bars;
  int64_t count = 1;  // bars or beats; 0 for fromPart
  std::string part;   // fromPart only

  static CrossfadeLength bars(int64_t n) { return {Kind::bars, n, {}}; }
  static CrossfadeLength beats(int64_t n) { return {Kind::beats, n, {}}; }
  static CrossfadeLength fromPart(std::string name) { return {Kind::fromPart, 0, std::move(name)}; }

  bool operator==(const CrossfadeLength&) const = default;

  // "1 bar", "8 bars", "16 beats", "from Outro".
  std::string label() const;
  // The entry box shows a part name alone.
  std::string boxText() const;

  // Why typed text was refused; shown in place of the box.
  struct ParseError {
    std::string reason;
    bool operator==(const ParseError&) const = default;
  };
  // What typed text reads as (defined below: it holds a length).
  struct Parsed;
  // `parts` are the leaving song's part names in the song's order.
  static Parsed parse(std::string_view typed, const std::vector<std::string>& parts);

  // Menu keys: "none", "bars:8", "beats:12", "part:Verse 2".
  static std::string menuSpec(const std::optional<CrossfadeLength>& length);
  // Outer none: not a key of this menu; inner none: the "none" choice.
  static std::optional<std::optional<CrossfadeLength>> fromMenuSpec(std::string_view spec);

  // Older setlists kept the crossfade in seconds: the nearest number of the
  // bars in which the song ends (1 … 64); none for no positive length.
  static std::optional<CrossfadeLength> bars(double seconds, const TempoMap& map,
                                             double endSeconds);

  // Lenient about ranges (clamped), strict about shape.
  static CrossfadeLength decode(const json::Reader& reader);
  json::Value encode() const;
};

// A length, no length of its own (blank, "0", "none", "off"), or a refusal.
struct CrossfadeLength::Parsed {
  std::optional<CrossfadeLength> length;
  std::optional<ParseError> error;
  bool ok() const { return !error; }
  bool operator==(const Parsed&) const = default;
};

}  // namespace tavrin
