// A song's warp as the rest of the system reads it: played time, end, kept key changes.
#include <algorithm>

#include "TavrinCore/song/Song.h"

namespace tavrin {

int64_t Song::endFrame(const TempoMap& map, double sampleRate, int64_t longestStemFrames) const {
  Song copy = *this;
  copy.tempoMap = map;
  return copy.endFrame(sampleRate, longestStemFrames);
}

WarpTime Song::playedTime() const {
  const Warp& w = warp ? *warp : Warp::identity();
  std::vector<WarpTime::Ramp> ramps;
  ramps.reserve(w.ramps.size());
  for (const TempoReturn& r : w.ramps)
    ramps.push_back({r.toRatio, tempoMap.seconds(r.startTick), tempoMap.seconds(r.endTick)});
  return WarpTime::make(w.tempoRatio, ramps);
}

void Song::keepKeyChange(int64_t n) {
  if (n == 0) return;
  const Warp& old = warp ? *warp : Warp::identity();
  // Keeps away from overflow for any n: the result is clamped anyway.
  const int64_t moved = std::clamp<int64_t>(n, -100, 100) + old.semitones;
  Warp w = Warp::make(old.tempoRatio, moved, old.cents);
  if (w.tempoRatio == 1.0 && w.semitones == 0 && w.cents == 0)
    warp.reset();
  else
    warp = std::move(w);
}

}  // namespace tavrin
