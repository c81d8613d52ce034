#include "TavrinCore/sync/LTCFrame.h"

#include <bit>
#include <cmath>

namespace tavrin {

namespace {

// Wide enough for exact edge times; an extension of both compilers.
__extension__ typedef __int128 Int128;

// The sample of a number of half bit cells from the start of frame 0:
// sampleRate × halves ÷ 160 ÷ fps.
int64_t halvesToSample(Int128 halves, TimecodeRate rate, double sampleRate) {
  const LTCFrame::FrameRate fps = LTCFrame::frameRate(rate);
  const double whole = std::floor(sampleRate);
  if (whole == sampleRate && whole > 0 && whole < 1e9) {
    // Exact for every real sample rate. Sixty-four bits hold days of half
    // cells at any rate, and their division is many times faster than the
    // 128-bit one kept for positions beyond.
    const auto perHalf = static_cast<int64_t>(whole) * fps.den;
    int64_t product = 0;
    if (halves >= INT64_MIN / 2 && halves <= INT64_MAX / 2 &&
        !__builtin_mul_overflow(static_cast<int64_t>(halves), perHalf, &product) &&
        product != INT64_MIN) {
      const int64_t divisor = 160 * fps.num;
      const int64_t magnitude = product < 0 ? -product : product;
      const int64_t quotient = magnitude / divisor;
      const int64_t rounded = quotient + ((magnitude % divisor) * 2 >= divisor ? 1 : 0);
      return product < 0 ? -rounded : rounded;
    }
    const Int128 numerator = halves * static_cast<Int128>(whole) * fps.den;
    const Int128 denominator = static_cast<Int128>(160) * fps.num;
    const Int128 magnitude = numerator < 0 ? -numerator : numerator;
    const Int128 rounded = (2 * magnitude + denominator) / (2 * denominator);
    return static_cast<int64_t>(numerator < 0 ? -rounded : rounded);
  }
  const double seconds = static_cast<double>(halves) / 160.0 * static_cast<double>(fps.den) /
                         static_cast<double>(fps.num);
  return static_cast<int64_t>(std::round(sampleRate * seconds));
}

void put(uint64_t& word, int at, int64_t value, int width) {
  word |= (static_cast<uint64_t>(value) & ((uint64_t{1} << width) - 1)) << at;
}

}  // namespace

LTCFrame::Word LTCFrame::frameWord(const Timecode& t) {
  uint64_t lo = 0;
  const auto digit = [](int64_t v) { return v < 0 ? 0 : v; };
  put(lo, 0, digit(t.frames) % 10, 4);
  put(lo, 8, digit(t.frames) / 10, 2);
  if (isDropFrame(t.rate)) lo |= uint64_t{1} << 10;
  put(lo, 16, digit(t.seconds) % 10, 4);
  put(lo, 24, digit(t.seconds) / 10, 3);
  put(lo, 32, digit(t.minutes) % 10, 4);
  put(lo, 40, digit(t.minutes) / 10, 3);
  put(lo, 48, digit(t.hours) % 10, 4);
  put(lo, 56, digit(t.hours) / 10, 2);
  // An even number of ones below bit 64 needs the polarity bit for the
  // frame's zeros to come out even.
  if (std::popcount(lo) % 2 == 0) lo |= uint64_t{1} << (t.rate == TimecodeRate::fps25 ? 59 : 27);
  return {lo, syncWord};
}

std::array<bool, 80> LTCFrame::frameBits(const Timecode& timecode) {
  const Word w = frameWord(timecode);
  std::array<bool, 80> bits{};
  for (int k = 0; k < 64; ++k) bits[static_cast<size_t>(k)] = (w.lo >> k) & 1;
  for (int k = 64; k < 80; ++k) bits[static_cast<size_t>(k)] = (w.hi >> (k - 64)) & 1;
  return bits;
}

Timecode LTCFrame::digits(uint64_t lo, TimecodeRate rate) {
  const auto field = [&](int at, int width) {
    return static_cast<int64_t>((lo >> at) & ((uint64_t{1} << width) - 1));
  };
  Timecode t;
  t.frames = field(0, 4) + 10 * field(8, 2);
  t.seconds = field(16, 4) + 10 * field(24, 3);
  t.minutes = field(32, 4) + 10 * field(40, 3);
  t.hours = field(48, 4) + 10 * field(56, 2);
  t.rate = rate;
  return t;
}

std::optional<Timecode> LTCFrame::timecode(std::span<const bool> bits, TimecodeRate rate) {
  if (bits.size() != 80) return std::nullopt;
  uint64_t lo = 0, hi = 0;
  for (size_t k = 0; k < 64; ++k) lo |= static_cast<uint64_t>(bits[k]) << k;
  for (size_t k = 64; k < 80; ++k) hi |= static_cast<uint64_t>(bits[k]) << (k - 64);
  if (hi != syncWord) return std::nullopt;
  return digits(lo, rate);
}

int64_t LTCFrame::sample(int64_t frameIndex, int bit, bool half, TimecodeRate rate,
                         double sampleRate) {
  const Int128 halves = (static_cast<Int128>(frameIndex) * 80 + bit) * 2 + (half ? 1 : 0);
  return halvesToSample(halves, rate, sampleRate);
}

LTCFrame::FrameRate LTCFrame::frameRate(TimecodeRate rate) {
  switch (rate) {
    case TimecodeRate::fps24:
      return {24, 1};
    case TimecodeRate::fps25:
      return {25, 1};
    case TimecodeRate::fps2997DF:
    case TimecodeRate::fps2997NDF:
      return {30000, 1001};
    case TimecodeRate::fps30:
      return {30, 1};
  }
  return {30, 1};
}

double LTCFrame::bitsPerSecond(TimecodeRate rate) {
  return 80.0 * framesPerSecond(rate);
}

}  // namespace tavrin
