#pragma once

// What a song's mutes, solos, levels and output routings through its groups
// finally make of each track: one gain and one route per track.

#include <cstdint>
#include <optional>
#include <string>

#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/OutputRouting.h"

namespace tavrin {

struct TrackGain {
  Uuid trackID;
  float gain = 0;  // linear; 0 when silent
  bool isAudible = false;
  std::optional<std::string> silenceReason;  // "muted" or "solo" when silent
  bool operator==(const TrackGain&) const = default;
};

struct TrackRoute {
  Uuid trackID;
  int64_t first = 0;  // 0-based device channel, never negative
  int64_t count = 2;  // 1 or 2
  // The track itself or the nearest enclosing group with device channels;
  // none when the default applied.
  std::optional<Uuid> decidedBy;
  // The routing word the render thread reads: first × 256 + count.
  int64_t word() const { return first * 256 + (count & 255); }
  // "1–2", "8" (en dash, 1-based channels).
  std::string label() const;
  bool operator==(const TrackRoute&) const = default;
};

// "inherit", "1–2", "8".
std::string routingLabel(const OutputRouting& routing);

}  // namespace tavrin
