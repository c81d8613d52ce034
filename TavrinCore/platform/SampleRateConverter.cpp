#include "TavrinCore/platform/SampleRateConverter.h"

#include <soxr.h>

#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "TavrinCore/platform/Texts.h"

namespace tavrin {

namespace T = texts::platform;

struct SampleRateConverter::State {
  soxr_t soxr = nullptr;
  int channels = 0;
  std::vector<const void*> in;
  std::vector<void*> out;
  ~State() {
    if (soxr) soxr_delete(soxr);
  }
};

SampleRateConverter::SampleRateConverter(double fromRate, double toRate, int channels)
    : state_(std::make_unique<State>()) {
  const bool sane = std::isfinite(fromRate) && std::isfinite(toRate) && fromRate > 0 &&
                    toRate > 0 && channels >= 1 && channels <= 1024;
  if (!sane) throw Error(fmt::format(fmt::runtime(T::kConverterUnavailable), fromRate, toRate));
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
  soxr_error_t error = nullptr;
  state_->soxr = soxr_create(fromRate, toRate, static_cast<unsigned>(channels), &error, &io,
                             &quality, nullptr);
  if (error || !state_->soxr) {
    state_->soxr = nullptr;
    throw Error(fmt::format(fmt::runtime(T::kConverterUnavailable), fromRate, toRate));
  }
  state_->channels = channels;
  state_->in.resize(static_cast<size_t>(channels));
  state_->out.resize(static_cast<size_t>(channels));
}

SampleRateConverter::~SampleRateConverter() = default;

int SampleRateConverter::channels() const {
  return state_->channels;
}

int64_t SampleRateConverter::process(const float* const* input, int64_t frames, int64_t& consumed,
                                     float* const* output, int64_t capacity) {
  State& s = *state_;
  for (size_t c = 0; c < s.out.size(); ++c) s.out[c] = output[c];
  size_t inDone = 0;
  size_t outDone = 0;
  soxr_error_t error = nullptr;
  if (input) {
    for (size_t c = 0; c < s.in.size(); ++c) s.in[c] = input[c];
    error = soxr_process(s.soxr, s.in.data(), static_cast<size_t>(frames), &inDone, s.out.data(),
                         static_cast<size_t>(capacity), &outDone);
  } else {
    error = soxr_process(s.soxr, nullptr, 0, nullptr, s.out.data(), static_cast<size_t>(capacity),
                         &outDone);
  }
  if (error) throw Error(error);
  consumed = static_cast<int64_t>(inDone);
  return static_cast<int64_t>(outDone);
}

}  // namespace tavrin
