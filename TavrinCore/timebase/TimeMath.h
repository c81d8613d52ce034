#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Small integer and rounding helpers of the musical time base. Ticks and
// frames are 64-bit; values typed by a user or read from a file can be far
// outside what a song holds, so every product and sum of them saturates
// instead of wrapping around.
namespace tavrin::timemath {

inline constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

// a ÷ b for a ≥ 0 and b ≥ 1. When both fit in 32 bits the division is done
// in 32 bits: the same quotient, several times faster than a 64-bit
// division on common processors, which matters on paths run per reading.
inline int64_t nonNegativeQuotient(int64_t a, int64_t b) {
  if (static_cast<uint64_t>(a) <= 0xFFFFFFFFu && static_cast<uint64_t>(b) <= 0xFFFFFFFFu)
    return static_cast<uint32_t>(a) / static_cast<uint32_t>(b);
  return a / b;
}

inline int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kInt64Max : kInt64Min;
  return r;
}

inline int64_t saturatingSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kInt64Max : kInt64Min;
  return r;
}

inline int64_t saturatingMul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) return ((a < 0) != (b < 0)) ? kInt64Min : kInt64Max;
  return r;
}

// Rounds to the nearest whole number, halves away from zero, into 64 bits:
// not-a-number becomes 0 and values beyond the 64-bit range are clamped, so
// a broken time never turns into undefined integer conversion.
inline int64_t roundedInt64(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);
  // 2^63 is exactly representable; anything at or above it does not fit.
  if (r >= 9223372036854775808.0) return kInt64Max;
  if (r < -9223372036854775808.0) return kInt64Min;
  return static_cast<int64_t>(r);
}

// Rounds down (towards minus infinity) into 64 bits, with the same clamping.
inline int64_t flooredInt64(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::floor(value);
  if (r >= 9223372036854775808.0) return kInt64Max;
  if (r < -9223372036854775808.0) return kInt64Min;
  return static_cast<int64_t>(r);
}

// Rounds up (towards plus infinity) into 64 bits, with the same clamping.
inline int64_t ceiledInt64(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::ceil(value);
  if (r >= 9223372036854775808.0) return kInt64Max;
  if (r < -9223372036854775808.0) return kInt64Min;
  return static_cast<int64_t>(r);
}

}  // namespace tavrin::timemath
