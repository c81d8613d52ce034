#pragma once

#include <cstdint>

namespace tavrin {

class TempoMap;

// Renders the click on the render thread, block by block, for any stretch of
// song frames: every beat of the tempo map starts a short decaying sine burst,
// higher and louder on the first beat of a bar. Each click is placed by the
// tempo map alone, so seeks, loops, ramps and block sizes never move it.
class ClickSynth {
 public:
  ClickSynth() = default;

  // Render thread: no allocation, no locks. Adds the click of song frames
  // startFrame ..< startFrame + frames, times gain, into both buffers (index 0
  // is startFrame). The caller clears the buffers first.
  void render(const TempoMap& map, double sampleRate, int64_t startFrame, int64_t frames,
              float gain, float* left, float* right) noexcept;

  // Clicks per beat; below 1 counts as 1. Set before rendering starts.
  int64_t subdivisions = 1;
  // Beat onsets (not subdivisions) that fell inside rendered blocks; the
  // renderer reads its growth per cycle as its click-onset counter.
  int64_t onsetsRendered = 0;
};

}  // namespace tavrin
