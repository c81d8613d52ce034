#pragma once

#include <fftw3.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "TavrinCore/platform/AudioFile.h"

namespace tavrin::test {

// The whole of an audio file, one plane per channel.
struct Audio {
  AudioFileFormat format;
  std::vector<std::vector<float>> planes;
};

inline Audio readAudio(const std::filesystem::path& path) {
  AudioFileReader reader(path, 65536);
  Audio audio;
  audio.format = reader.format();
  audio.planes.assign(static_cast<size_t>(audio.format.channels),
                      std::vector<float>(static_cast<size_t>(audio.format.frames)));
  std::vector<float*> pointers;
  for (auto& p : audio.planes) pointers.push_back(p.data());
  reader.read(0, pointers.data(), audio.format.frames);
  return audio;
}

// A stereo 32-bit float file of a sine (and, when `pulseEvery` is set, a
// single full-scale sample every that many frames instead).
inline void writeSine(const std::filesystem::path& path, double frequency, int64_t frames,
                      double rate, int64_t channels = 2) {
  std::vector<float> interleaved(static_cast<size_t>(frames * channels));
  for (int64_t i = 0; i < frames; ++i)
    for (int64_t c = 0; c < channels; ++c)
      interleaved[static_cast<size_t>(i * channels + c)] =
          static_cast<float>(0.5 * std::sin(2 * M_PI * frequency * static_cast<double>(i) / rate));
  AudioFileWriter writer(path, AudioContainer::wav, AudioSampleFormat::float32, rate, channels);
  writer.writeInterleaved(interleaved.data(), frames);
  writer.close();
}

// The frequency of the strongest partial of `n` samples from `from`: a Hann
// window, a real FFT, and a parabola through the log magnitudes around the
// peak bin.
inline double peakFrequency(const std::vector<float>& samples, size_t from, size_t n, double rate) {
  std::vector<float> in(n);
  for (size_t i = 0; i < n; ++i)
    in[i] = samples[from + i] *
            static_cast<float>(
                0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n)));
  std::vector<fftwf_complex> out(n / 2 + 1);
  fftwf_plan plan =
      fftwf_plan_dft_r2c_1d(static_cast<int>(n), in.data(), out.data(), FFTW_ESTIMATE);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);
  auto magnitude = [&](size_t k) {
    return std::log(std::hypot(static_cast<double>(out[k][0]), static_cast<double>(out[k][1])) +
                    1e-12);
  };
  size_t peak = 1;
  for (size_t k = 1; k + 1 < out.size(); ++k)
    if (magnitude(k) > magnitude(peak)) peak = k;
  const double a = magnitude(peak - 1), b = magnitude(peak), c = magnitude(peak + 1);
  const double shift = 0.5 * (a - c) / (a - 2 * b + c);
  return (static_cast<double>(peak) + shift) * rate / static_cast<double>(n);
}

inline double cents(double frequency, double reference) {
  return 1200.0 * std::log2(frequency / reference);
}

}  // namespace tavrin::test
