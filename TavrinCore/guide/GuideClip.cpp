#include "TavrinCore/guide/GuideClip.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace tavrin {

GuideClip::GuideClip(const std::vector<float>& samples, double sampleRate)
    : count_(std::max<int64_t>(static_cast<int64_t>(samples.size()), 1)), sampleRate_(sampleRate) {
  samples_.reset(new float[static_cast<size_t>(count_)]());
  std::copy(samples.begin(), samples.end(), samples_.get());
}

std::vector<float> GuideClip::array() const {
  return std::vector<float>(samples_.get(), samples_.get() + count_);
}

std::optional<std::vector<float>> GuideClip::trimmed(const std::vector<float>& samples,
                                                     double sampleRate) {
  if (samples.empty()) return std::nullopt;
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  // NaN samples would poison the gain; !(peak > …) also refuses them.
  if (!(peak > 0.00001f) || !std::isfinite(peak)) return std::nullopt;
  const float threshold = peak * 0.01f;
  const int64_t n = static_cast<int64_t>(samples.size());
  int64_t first = -1;
  int64_t last = -1;
  for (int64_t i = 0; i < n; ++i) {
    if (std::fabs(samples[static_cast<size_t>(i)]) > threshold) {
      if (first < 0) first = i;
      last = i;
    }
  }
  const int64_t tail = static_cast<int64_t>(std::floor(sampleRate * 0.02));
  const int64_t stop = std::min(last + tail + 1, n);
  const int64_t m = stop - first;
  const float g = 0.5f / peak;
  const int64_t fadeIn = std::max<int64_t>(static_cast<int64_t>(std::floor(sampleRate * 0.001)), 1);
  const int64_t fadeOut = std::max<int64_t>(static_cast<int64_t>(std::floor(sampleRate * 0.01)), 1);
  std::vector<float> out(static_cast<size_t>(m));
  for (int64_t i = 0; i < m; ++i) {
    float factor = g;
    if (i < fadeIn) factor *= static_cast<float>(i + 1) / static_cast<float>(fadeIn);
    const int64_t rem = m - i;
    if (fadeOut >= rem) factor *= static_cast<float>(rem) / static_cast<float>(fadeOut + 1);
    out[static_cast<size_t>(i)] = samples[static_cast<size_t>(first + i)] * factor;
  }
  return out;
}

std::vector<float> GuideClip::resampled(const std::vector<float>& samples, double from, double to) {
  if (from == to || samples.empty()) return samples;
  if (!(from > 0.0) || !(to > 0.0) || !std::isfinite(from) || !std::isfinite(to)) return samples;
  const size_t n = samples.size();
  const double capacity = std::floor(to * static_cast<double>(n) / from) + 1024.0;
  if (!(capacity < 1e9)) return samples;
  std::vector<float> out(static_cast<size_t>(capacity));
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  size_t consumed = 0;
  size_t produced = 0;
  const soxr_error_t error = soxr_oneshot(from, to, 1, samples.data(), n, &consumed, out.data(),
                                          out.size(), &produced, &io, &quality, nullptr);
  if (error) return samples;
  out.resize(produced);
  return out;
}

}  // namespace tavrin
