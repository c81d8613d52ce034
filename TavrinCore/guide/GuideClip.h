#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tavrin {

// One finished spoken word: mono samples at the output rate. The storage never
// moves or changes after construction, so the render thread may read it
// through a raw pointer for as long as the clip lives (guide tables keep their
// clips alive).
class GuideClip {
 public:
  // An empty list gives one silent sample.
  GuideClip(const std::vector<float>& samples, double sampleRate);
  GuideClip(const GuideClip&) = delete;
  GuideClip& operator=(const GuideClip&) = delete;

  const float* samples() const { return samples_.get(); }
  int64_t count() const { return count_; }
  double sampleRate() const { return sampleRate_; }
  std::vector<float> array() const;

  // Raw speech to a clip body: cut to the loud part with 20 ms of tail,
  // normalised to a peak of 0.5, with a 1 ms fade-in and a 10 ms fade-out.
  // Absent for empty input or near-silence (peak at most 1e-5).
  static std::optional<std::vector<float>> trimmed(const std::vector<float>& samples,
                                                   double sampleRate);
  // Band-limited conversion (soxr, very high quality). Equal rates, empty
  // input or a converter failure give the samples unchanged.
  static std::vector<float> resampled(const std::vector<float>& samples, double from, double to);

 private:
  std::unique_ptr<float[]> samples_;
  int64_t count_;
  double sampleRate_;
};

}  // namespace tavrin
