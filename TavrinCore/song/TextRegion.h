#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/LookColour.h"

namespace tavrin {

// One chord symbol or lyric line on a text lane, in ticks.
struct TextRegion {
  Uuid id;
  int64_t startTick = 0;
  int64_t endTick = 0;  // not covered
  std::string text;
  std::optional<LookColour> colour;

  bool contains(int64_t tick) const { return startTick <= tick && tick < endTick; }

  static TextRegion decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const TextRegion&) const = default;
};

}  // namespace tavrin
