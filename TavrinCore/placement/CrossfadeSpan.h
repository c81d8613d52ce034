#pragma once

#include <cstdint>

#include "TavrinCore/placement/CrossfadeCurve.h"

namespace tavrin {

// The crossfade an incoming placement carries from the region before it: over
// song frames start ..< end the outgoing audio (source A from fileStartA on)
// fades out while the placement's own audio fades in.
struct CrossfadeSpan {
  int64_t start = 0;
  int64_t end = 0;
  int64_t fileStartA = 0;
  int64_t sourceA = 0;
  float gainA = 1.0f;
  float gainB = 1.0f;
  CrossfadeKind kind = CrossfadeKind::equalPower;
  double shape = 0.0;

  // Realtime safe: the two gains at a song frame, region gains included. A
  // span without length answers the pair of its end.
  CrossfadeGains gains(int64_t frame) const noexcept;

  bool operator==(const CrossfadeSpan&) const = default;
};

}  // namespace tavrin
