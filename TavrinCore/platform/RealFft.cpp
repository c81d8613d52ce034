#include "TavrinCore/platform/RealFft.h"

#include <fftw3.h>

#include <mutex>

namespace tavrin {

namespace {

// FFTW's planner keeps global state: plans are made and destroyed one at a
// time.
std::mutex& plannerLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::unique_ptr<RealFft> RealFft::make(size_t size) {
  if (size < 2 || size % 2 != 0) return nullptr;
  std::lock_guard<std::mutex> hold(plannerLock());
  auto* in = static_cast<float*>(fftwf_malloc(sizeof(float) * size));
  auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * (size / 2 + 1)));
  if (!in || !out) {
    fftwf_free(in);
    fftwf_free(out);
    return nullptr;
  }
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), in, out, FFTW_ESTIMATE);
  if (!plan) {
    fftwf_free(in);
    fftwf_free(out);
    return nullptr;
  }
  for (size_t i = 0; i < size; ++i) in[i] = 0;
  return std::unique_ptr<RealFft>(
      new RealFft(size, in, reinterpret_cast<std::complex<float>*>(out), plan));
}

RealFft::RealFft(size_t size, float* input, std::complex<float>* output, void* plan)
    : size_(size), input_(input), output_(output), plan_(plan) {}

RealFft::~RealFft() {
  std::lock_guard<std::mutex> hold(plannerLock());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
  fftwf_free(input_);
  fftwf_free(output_);
}

void RealFft::run() {
  fftwf_execute(static_cast<fftwf_plan>(plan_));
}

}  // namespace tavrin
