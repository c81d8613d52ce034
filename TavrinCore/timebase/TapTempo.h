#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// Turns taps in time with the music into a tempo, and puts a tapped tempo into
// a song's tempo map. Main thread; the helpers are pure functions.
struct TapTempo {
  static constexpr double resetGap = 2.0;  // seconds: a longer pause starts a new series
  static constexpr size_t needed = 4;      // taps before a tempo is given
  static constexpr size_t window = 7;      // intervals averaged (the latest 8 taps)
  static constexpr double minBPM = 30.0;
  static constexpr double maxBPM = 300.0;

  // Recent tap times in seconds, oldest first, at most window + 1.
  std::vector<double> taps;

  // Records a tap; the tempo once enough taps are in. A tap not later than the
  // last one (or a time that is not a number) starts a new series.
  std::optional<double> tap(double at);
  std::optional<double> bpm() const;
  void reset() { taps.clear(); }

  // To 0.1 BPM, within 30 … 300.
  static double rounded(double bpm);
  // The whole map scaled so that its first tempo becomes the tapped one.
  static std::optional<TempoMap> map(const TempoMap& map, double bpm);
  // The tapped tempo from a tick on; later tempos scaled alike, a ramp running
  // across the tick cut there.
  static std::optional<TempoMap> mapFrom(const TempoMap& map, double bpm, int64_t atTick);
  // The first bar line at or after the tick.
  static int64_t barLine(int64_t atOrAfter, const TempoMap& map);

  bool operator==(const TapTempo&) const = default;
};

}  // namespace tavrin
