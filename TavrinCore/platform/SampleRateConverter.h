#pragma once

// Streamed sample-rate conversion at the best quality the converter offers.
// Used where a whole file at another rate must be brought to the output rate
// without holding it in memory.

#include <cstdint>
#include <memory>

#include "TavrinCore/platform/Error.h"

namespace tavrin {

class SampleRateConverter {
 public:
  // Throws Error when no converter between the rates can be made (a rate that
  // is not positive and finite, no channels).
  SampleRateConverter(double fromRate, double toRate, int channels);
  ~SampleRateConverter();
  SampleRateConverter(const SampleRateConverter&) = delete;
  SampleRateConverter& operator=(const SampleRateConverter&) = delete;

  int channels() const;

  // Takes up to `frames` input frames (one plane per channel) and writes up to
  // `capacity` output frames. `consumed` tells how many input frames were
  // taken; the result is the frames written. With `input` null the input has
  // ended and the converter gives out what it still holds (0 once drained).
  // Throws Error when the converter fails.
  int64_t process(const float* const* input, int64_t frames, int64_t& consumed,
                  float* const* output, int64_t capacity);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tavrin
