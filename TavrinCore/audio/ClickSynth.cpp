#include "TavrinCore/audio/ClickSynth.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/audio/ClickTrack.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

void ClickSynth::render(const TempoMap& map, double sampleRate, int64_t startFrame, int64_t frames,
                        float gain, float* left, float* right) noexcept {
  if (!(gain > 0.0f) || frames < 1) return;
  // Without a usable rate every beat would sit on frame 0 and the walk would
  // never leave the block.
  if (!(sampleRate > 0.0) || !std::isfinite(sampleRate)) return;
  const int64_t burstFrames = ClickTrack::burstFrames(sampleRate);
  const int64_t end = startFrame + frames;
  if (end < 1) return;

  // Start early enough that a burst begun before the block and still sounding
  // is included; beats before that are never visited.
  const int64_t from = std::max<int64_t>(startFrame - burstFrames, 0);
  const int64_t t0 = map.tickAtSeconds(static_cast<double>(from) / sampleRate);
  MusicalPosition p = map.position(t0);
  int64_t beatTick = t0 - p.tick;
  int64_t beat = p.beat;
  int64_t ticksPerBeat = p.ticksPerBeat;
  if (beatTick >= 1 && from < map.frame(beatTick, sampleRate)) {
    // Rounding put the start beat after the window start: one beat back.
    beatTick -= map.position(beatTick - 1).ticksPerBeat;
    p = map.position(beatTick);
    beat = p.beat;
    ticksPerBeat = p.ticksPerBeat;
  }

  const int64_t n = std::max<int64_t>(subdivisions, 1);
  while (beatTick < TempoMap::maxTick) {
    for (int64_t k = 0; k < n; ++k) {
      const int64_t onsetTick = beatTick + (k * ticksPerBeat) / n;
      const int64_t onset = map.frame(std::max<int64_t>(onsetTick, 0), sampleRate);
      if (onset >= end) return;
      if (startFrame >= onset + burstFrames) continue;
      if (k == 0 && startFrame <= onset) ++onsetsRendered;
      const bool accent = k == 0 && beat == 1;
      const bool subdivision = k >= 1;
      const int64_t stop = std::min(onset + burstFrames, end);
      for (int64_t f = std::max(onset, startFrame); f < stop; ++f) {
        float s = ClickTrack::burstSample(f - onset, sampleRate, accent);
        if (subdivision) s *= 0.4f;
        left[f - startFrame] += gain * s;
        right[f - startFrame] += gain * s;
      }
    }
    beatTick += ticksPerBeat;
    p = map.position(beatTick);
    beat = p.beat;
    ticksPerBeat = p.ticksPerBeat;
  }
}

}  // namespace tavrin
