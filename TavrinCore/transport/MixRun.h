#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tavrin::mixrun {

// A gain that moves in straight lines: the product of up to three linear
// factors (fader, track envelope, song envelope), each given by its value at
// frame 0 of the run and its step per frame.
struct Gains {
  float p0 = 1.0f, dp = 0.0f;
  float t0 = 1.0f, dt = 0.0f;
  float s0 = 1.0f, ds = 0.0f;
  float at(float k) const noexcept { return (p0 + dp * k) * (t0 + dt * k) * (s0 + ds * k); }
};

// Render thread. Adds n contiguous frames of a ring's planes into the outputs,
// frame k (counted from `first`) scaled by gains.at(first + k): a pair
// (both planes to two channels), a mono signal, or a fold of two planes to one
// channel. Returns the largest absolute value added. No branch inside and no
// aliasing between the planes and the outputs, so the compiler turns it into
// vector code: this loop runs once per frame and stem and is most of the
// callback.
enum class Shape { pair, mono, fold };

template <Shape shape>
inline float add(const float* __restrict left, const float* __restrict right,
                 float* __restrict outL, float* __restrict outR, int64_t n, int64_t first,
                 const Gains& gains) noexcept {
  // Local copies: the compiler need not reload them after every store.
  const Gains g = gains;
  const float base = static_cast<float>(first);
  // The peak as the bit pattern of the absolute value: for non-negative
  // floats it orders like the value, and an integer maximum lets the loop
  // vectorise where a float maximum would not.
  uint32_t peak = 0;
  auto magnitude = [](float v) { return std::bit_cast<uint32_t>(v) & 0x7fffffffu; };
  // A 32-bit counter (runs are at most 16,384 frames): packed conversion of
  // 64-bit integers to floats does not exist before AVX-512.
  const auto count = static_cast<int32_t>(n);
  for (int32_t k = 0; k < count; ++k) {
    const float x = base + static_cast<float>(k);
    const float gain = (g.p0 + g.dp * x) * (g.t0 + g.dt * x) * (g.s0 + g.ds * x);
    if constexpr (shape == Shape::pair) {
      const float l = left[k] * gain;
      const float r = right[k] * gain;
      outL[k] += l;
      outR[k] += r;
      peak = std::max(peak, std::max(magnitude(l), magnitude(r)));
    } else if constexpr (shape == Shape::mono) {
      const float v = left[k] * gain;
      outL[k] += v;
      peak = std::max(peak, magnitude(v));
    } else {
      const float v = (left[k] + right[k]) * 0.5f * gain;
      outL[k] += v;
      peak = std::max(peak, magnitude(v));
    }
  }
  return std::bit_cast<float>(peak);
}

// Adds `count` frames of a ring starting at plane index `slot` (wrapping at
// `capacity`) into outL/outR from index 0, choosing the shape once.
inline float addFromRing(const float* left, const float* right, int64_t capacity, int64_t slot,
                         int64_t count, bool pair, bool fold, float* outL, float* outR,
                         const Gains& g) noexcept {
  float peak = 0.0f;
  int64_t done = 0;
  while (done < count) {
    const int64_t run = std::min(count - done, capacity - slot);
    const float* l = left + slot;
    const float* r = right + slot;
    float p;
    if (pair)
      p = add<Shape::pair>(l, r, outL + done, outR + done, run, done, g);
    else if (fold)
      p = add<Shape::fold>(l, r, outL + done, nullptr, run, done, g);
    else
      p = add<Shape::mono>(l, r, outL + done, nullptr, run, done, g);
    peak = std::max(peak, p);
    done += run;
    slot = 0;
  }
  return peak;
}

// Asks for the cache lines of the next `count` frames of a ring's planes
// from `slot` on. A callback walks many rings, each read far behind where
// its producer wrote it, so without this every ring's frames arrive from
// memory while the mix waits; fetched one callback early they are there.
inline void prefetch(const float* left, const float* right, int64_t capacity, int64_t slot,
                     int64_t count) noexcept {
  constexpr int64_t line = 64 / sizeof(float);
  for (int64_t k = 0; k < count; k += line) {
    const int64_t i = slot + k < capacity ? slot + k : slot + k - capacity;
    __builtin_prefetch(left + i);
    if (right != left) __builtin_prefetch(right + i);
  }
}

}  // namespace tavrin::mixrun
