#pragma once

#include <cstdint>
#include <vector>

#include "TavrinCore/placement/GainPiece.h"

namespace tavrin {

// The one family of shaped curves every fade uses. A shape is a number in
// -1 … 1: 0 is a straight line, negative bends the fade-in down (slow start),
// positive bends it up (fast start); the exponent is 1 + 3·|shape|.
// Pure functions; fadeIn is realtime safe.
struct FadeCurve {
  // The most linear pieces one shaped fade is cut into.
  static constexpr int pieceCount = 16;

  // Not finite → 0; otherwise limited to -1 … 1.
  static double clamp(double shape) noexcept;
  static double fadeIn(double t, double shape) noexcept;
  static double fadeOut(double t, double shape) noexcept;

  // Inverse functions for the editor, which turns a dragged handle into a shape.
  static double halfPoint(double shape) noexcept;
  static double shapeFromHalfPoint(double halfPoint) noexcept;
  static double middle(double shape) noexcept;
  static double shapeFromMiddle(double middle, double snap) noexcept;
  static double shapeThrough(double t, double gain) noexcept;

  // Cuts a fade from `from` to `to` over start ..< end into at most 16 linear
  // pieces that join without gaps. Rising follows the fade-in curve, falling
  // the mirrored fade-out.
  static std::vector<GainPiece> pieces(int64_t start, int64_t end, float from, float to,
                                       double shape, bool rising);
};

}  // namespace tavrin
