#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "TavrinCore/platform/AudioFile.h"

namespace tavrin::test {

// A pulse stem on disk: the sample of file frame f, channel c, of stem k is a
// 24-bit value that names f and k (exact in float), negated on channel 1.
inline int32_t pulseValue(int k, int64_t f, int c) {
  const int32_t v = static_cast<int32_t>((f + 1 + int64_t{k} * 1'000'003) % 8'000'000) + 1;
  return c == 1 ? -v : v;
}
inline float pulseSample(int k, int64_t f, int c) {
  return static_cast<float>(pulseValue(k, f, c)) / 8388608.0f;
}

inline void writePulseFile(const std::filesystem::path& path, AudioContainer container,
                           AudioSampleFormat format, double rate, int channels, int64_t frames,
                           int k) {
  AudioFileWriter writer(path, container, format, rate, channels);
  std::vector<int32_t> block;
  for (int64_t at = 0; at < frames; at += 8192) {
    const int64_t n = std::min<int64_t>(8192, frames - at);
    block.assign(static_cast<size_t>(n * channels), 0);
    for (int64_t j = 0; j < n; ++j)
      for (int c = 0; c < channels; ++c)
        block[static_cast<size_t>(j * channels + c)] = pulseValue(k, at + j, c);
    writer.writeInt24(block.data(), n);
  }
  writer.close();
}

}  // namespace tavrin::test
