#pragma once

#include "TavrinCore/song/CrossfadeKind.h"

namespace tavrin {

// The two gains of a crossfade at progress t: `a` for the outgoing side, `b`
// for the incoming one. Realtime safe: the stem reader evaluates it per frame.
struct CrossfadeGains {
  float a = 1.0f;
  float b = 0.0f;
  bool operator==(const CrossfadeGains&) const = default;
};

struct CrossfadeCurve {
  // x = fadeIn(t, shape); equal power: (cos xπ/2, sin xπ/2); equal gain:
  // (1 − x, x).
  static CrossfadeGains gains(double t, CrossfadeKind kind, double shape) noexcept;
};

}  // namespace tavrin
