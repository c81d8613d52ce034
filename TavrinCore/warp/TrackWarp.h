#pragma once

#include <cstdint>
#include <optional>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// The warp choices of a track or a region: whether it follows the song's
// tempo and key changes, and its own pitch offset.
struct TrackWarp {
  std::optional<bool> followsTempo;
  std::optional<bool> transposes;
  int64_t offsetSemitones = 0;  // -24...24
  int64_t offsetCents = 0;      // -50...50

  // Means the same as no warp.
  bool isDefault() const { return *this == TrackWarp{}; }

  // Every key is read on its own and leniently: a value of the wrong type
  // counts as absent. Offsets are brought into their ranges.
  static TrackWarp decode(const json::Reader& reader);
  json::Value encode() const;
  // The warp under a key of a track or region: absent, unreadable or default
  // gives none.
  static std::optional<TrackWarp> decodeOptional(const json::Reader& owner, const char* key);

  bool operator==(const TrackWarp&) const = default;
};

}  // namespace tavrin
