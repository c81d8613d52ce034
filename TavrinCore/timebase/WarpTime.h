#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

// The mapping between recorded time (the song's own seconds) and played time
// under a tempo ratio with ramps. A ratio is played tempo over recorded tempo:
// 1.1 plays 11 recorded seconds in 10.
struct WarpTime {
  struct Ramp {
    double toRatio = 1;  // ratio reached at `end` and kept until the next ramp
    double start = 0;    // recorded seconds
    double end = 0;      // recorded seconds; equal to start for a step
    bool isStep() const { return end == start; }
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
  static WarpTime make(double ratio, const std::optional<Ramp>& ramp);

  bool isIdentity() const { return ratio == 1 && ramps.empty(); }

  // Every ramp moved `seconds` earlier, cleaned again: the time of material
  // that starts at another recorded offset than the song.
  WarpTime shifted(double seconds) const;

  // Played seconds of a recorded second, with played(0) = 0.
  double played(double recorded) const;
  // The exact inverse of played(double).
  double recorded(double played) const;
  // The recorded (source) frame that plays at a played frame, fractional.
  double originalFrame(int64_t frame, double rate) const;
  // The played length of a recorded length in frames, rounded down.
  int64_t conformedFrames(int64_t frames, double rate) const;

  double ratioAtPlayed(double played) const { return ratioAtRecorded(recorded(played)); }
  double maxRatio() const;
  double finalRatio() const { return ramps.empty() ? ratio : ramps.back().toRatio; }

  // The constant-ratio zone that holds the whole recorded span a…b: 0 before
  // the first ramp, i between ramp i−1 and ramp i, the ramp count after the
  // last. Absent when the span overlaps a ramp.
  std::optional<size_t> zone(double a, double b) const;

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
