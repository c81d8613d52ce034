#pragma once

#include <cstdint>
#include <vector>

namespace tavrin {

// A mono clip the sound check plays on chosen outputs, handed to the renderer
// whole through its sound-check slot. Immutable once posted.
struct SoundCheckClip {
  int64_t id = 0;
  std::vector<float> samples;
  // Frames to play (at most samples.size()).
  int64_t count = 0;
  // First output channel (0-based) and how many channels it plays on.
  int64_t first = 0;
  int64_t channels = 1;
};

}  // namespace tavrin
