#pragma once

// The forward real FFT the offline analysis uses, over FFTW in single
// precision. Making a plan is not thread-safe in FFTW, so every plan is made
// (and destroyed) under one process-wide lock; running a plan is safe on any
// thread, each object on one thread at a time.

#include <complex>
#include <cstddef>
#include <memory>

namespace tavrin {

class RealFft {
 public:
  // A transform of `size` real samples (even, at least 2) giving size / 2 + 1
  // complex bins. Nothing when the library cannot make a plan; callers then
  // skip what needs the spectrum.
  static std::unique_ptr<RealFft> make(size_t size);
  ~RealFft();
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  size_t size() const { return size_; }
  // The `size` samples to transform; written by the caller before `run`.
  float* input() { return input_; }
  // Bin k = Σ x[t] e^(−2πi t k / size), unscaled, for k = 0 … size / 2.
  const std::complex<float>* output() const { return output_; }
  void run();

 private:
  RealFft(size_t size, float* input, std::complex<float>* output, void* plan);
  size_t size_;
  float* input_;
  std::complex<float>* output_;
  void* plan_;
};

}  // namespace tavrin
