#pragma once

#include <vector>

namespace tavrin {

// The mapping between recorded time (the song's own seconds) and played time
// under a tempo ratio with ramps. Only what the live stretch needs so far.
struct WarpTime {
  struct Ramp {
    double toRatio = 1;  // ratio reached at `end` and kept until the next ramp
    double start = 0;    // recorded seconds
    double end = 0;      // recorded seconds; equal to start for a step
    bool operator==(const Ramp&) const = default;
  };

  double ratio = 1;
  std::vector<Ramp> ramps;

  bool operator==(const WarpTime&) const = default;

  // Keeps only ramps that make sense in order: positive finite target that
  // differs from the ratio in force, finite start ≤ end, not before the
  // previous kept ramp's end. A ratio that is not positive and finite is 1.
  // Writes into `kept` (cleared first) so a caller can reuse its capacity.
  static double cleaned(const std::vector<Ramp>& ramps, double ratio, std::vector<Ramp>& kept);
  static WarpTime make(double ratio, const std::vector<Ramp>& ramps);

  // Played seconds of a recorded second, integrated from recorded 0 (the
  // value at 0 is not subtracted here).
  static double played(double recorded, double ratio, const std::vector<Ramp>& ramps);
  // The inverse of played().
  static double recorded(double played, double ratio, const std::vector<Ramp>& ramps);

  double ratioAtRecorded(double t) const;
  double ratioAfterRecorded(double t) const;
  // The recorded time from which the two warps stop describing the same
  // ratio function: −∞ from the start, +∞ never.
  double firstDifference(const WarpTime& other) const;

  static const WarpTime& identity();
};

}  // namespace tavrin
