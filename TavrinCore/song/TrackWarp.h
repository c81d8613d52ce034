#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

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
  double offsetPitch() const {
    return static_cast<double>(offsetSemitones) + static_cast<double>(offsetCents) / 100.0;
  }
  // Flags as given, offsets brought into their ranges.
  static TrackWarp make(std::optional<bool> followsTempo, std::optional<bool> transposes,
                        int64_t offsetSemitones, int64_t offsetCents);

  // Whether a track of this name carries pitch: drums, percussion, click,
  // spoken guides, count-ins and loops are not transposed. Decided word by
  // word from the lower-cased name.
  static bool transposesByDefault(std::string_view name);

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
