#pragma once

#include <cstdint>

namespace tavrin {

// A linear gain segment: the gain moves in a straight line from g0 at start to
// g1 at end (the frame after the last). Shaped fades reach the render thread
// cut into these, so it never evaluates a power function per sample.
struct GainPiece {
  int64_t start = 0;
  int64_t end = 0;
  float g0 = 1.0f;
  float g1 = 1.0f;

  // Realtime safe. Frames outside the piece are not limited: callers ask inside.
  float gain(int64_t frame) const noexcept {
    if (end - start < 1) return g1;
    const float fraction =
        static_cast<float>(static_cast<double>(frame - start) / static_cast<double>(end - start));
    return g0 + (g1 - g0) * fraction;
  }

  bool operator==(const GainPiece&) const = default;
};

}  // namespace tavrin
