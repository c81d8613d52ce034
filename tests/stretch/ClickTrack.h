#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "TavrinCore/platform/AudioFile.h"

namespace tavrin::test {

// A generated click track: a short decaying 1 kHz burst every `spacing`
// frames, starting at `first`. Onsets are sharp, so where they land after a
// stretch can be measured to a few frames.
inline std::vector<float> clickTrack(int64_t frames, int64_t first, int64_t spacing,
                                     double sampleRate) {
  std::vector<float> out(static_cast<size_t>(frames), 0.0f);
  const auto burst = static_cast<int64_t>(sampleRate * 0.01);
  for (int64_t onset = first; onset < frames; onset += spacing)
    for (int64_t i = 0; i < burst && onset + i < frames; ++i) {
      const double t = static_cast<double>(i) / sampleRate;
      out[static_cast<size_t>(onset + i)] =
          static_cast<float>(0.8 * std::sin(2 * M_PI * 1000 * t) * std::exp(-t * 400));
    }
  return out;
}

// Frames where the signal's envelope first rises above a threshold after a
// quiet stretch of `gap` frames.
inline std::vector<int64_t> onsets(const float* samples, int64_t frames, float threshold,
                                   int64_t gap) {
  std::vector<int64_t> found;
  int64_t quiet = gap;
  for (int64_t i = 0; i < frames; ++i) {
    if (std::fabs(samples[i]) >= threshold) {
      if (quiet >= gap) found.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
  }
  return found;
}

// Writes mono or interleaved float audio as a WAV a person can listen to.
inline void writeWav(const std::filesystem::path& path, const std::vector<float>& interleaved,
                     int channels, double sampleRate) {
  try {
    AudioFileWriter file(path, AudioContainer::wav, AudioSampleFormat::float32, sampleRate,
                         channels);
    file.writeInterleaved(interleaved.data(),
                          static_cast<int64_t>(interleaved.size() / static_cast<size_t>(channels)));
    file.close();
  } catch (const AudioFileError&) {
    // Only for listening: a file that cannot be made is no test failure.
  }
}

}  // namespace tavrin::test
