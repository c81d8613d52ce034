#include "TavrinCore/sync/LTCSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "TavrinCore/sync/LTCFrame.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

using namespace timemath;

namespace {

// The first edge of a walk is found once in 128 bits; the walk then adds.
__extension__ typedef __int128 Int128;

// Four samples stored at once; both compilers turn the copy into one store.
typedef uint32_t Bits4 __attribute__((vector_size(16)));

// Spreads 32 bits onto the even bits of a word.
uint64_t spread(uint64_t x) {
  x &= 0xFFFFFFFFu;
  x = (x | x << 16) & 0x0000FFFF0000FFFFu;
  x = (x | x << 8) & 0x00FF00FF00FF00FFu;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Fu;
  x = (x | x << 2) & 0x3333333333333333u;
  return (x | x << 1) & 0x5555555555555555u;
}

// Bit k becomes the parity of bits 0 … k.
uint64_t prefixParity(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  return x ^ (x << 32);
}

}  // namespace

void LTCSynth::configure(const TimecodeDomain& domain, double sampleRate, double offsetSeconds) {
  const double product = sampleRate * offsetSeconds;
  const int64_t offset = std::isfinite(product) ? roundedInt64(product) : 0;
  if (domain == domain_ && sampleRate == sampleRate_ && offset == offsetFrames_) return;
  domain_ = domain;
  sampleRate_ = sampleRate;
  offsetFrames_ = offset;
  expectedStart_ = INT64_MIN;
}

int64_t LTCSynth::frameCount(int64_t songFrame) const {
  return domain_.frameCount(static_cast<double>(saturatingAdd(songFrame, offsetFrames_)) /
                            sampleRate_);
}

void LTCSynth::buildFrame() noexcept {
  const Timecode t =
      Timecode::fromFrameCount(saturatingAdd(domain_.originFrames, frameIndex_), domain_.rate);
  const auto word = LTCFrame::frameWord(t);
  wordLo_ = word.lo;
  wordHi_ = word.hi;
}

int64_t LTCSynth::edge() const noexcept {
  if (walking_) {
    // Halves away from zero, as LTCFrame::sample rounds.
    int64_t rounded = 0;
    if (quotient_ >= 0) {
      rounded = quotient_ + (2 * remainder_ >= divisor_ ? 1 : 0);
    } else if (remainder_ == 0) {
      rounded = quotient_;
    } else {
      const int64_t whole = -quotient_ - 1;
      rounded = -(whole + (2 * (divisor_ - remainder_) >= divisor_ ? 1 : 0));
    }
    return rounded - offsetFrames_;
  }
  return LTCFrame::sample(frameIndex_, bit_, halfPending_, domain_.rate, sampleRate_) -
         offsetFrames_;
}

void LTCSynth::startEdgeWalk() noexcept {
  walking_ = false;
  const double whole = std::floor(sampleRate_);
  if (!(whole == sampleRate_ && whole > 0 && whole < 1e9)) return;
  const LTCFrame::FrameRate fps = LTCFrame::frameRate(domain_.rate);
  const int64_t perHalf = static_cast<int64_t>(whole) * fps.den;
  divisor_ = 160 * fps.num;
  stepQuotient_ = perHalf / divisor_;
  stepRemainder_ = perHalf % divisor_;
  const Int128 halves = (static_cast<Int128>(frameIndex_) * 80 + bit_) * 2 + (halfPending_ ? 1 : 0);
  const Int128 product = halves * perHalf;
  Int128 q = product / divisor_;
  Int128 r = product % divisor_;
  if (r < 0) {
    r += divisor_;
    q -= 1;
  }
  if (q > INT64_MAX / 2 || q < INT64_MIN / 2) return;
  quotient_ = static_cast<int64_t>(q);
  remainder_ = static_cast<int64_t>(r);
  walking_ = true;
}

// One edge of the biphase-mark code: every cell starts with a change, a one
// changes again in its middle.
void LTCSynth::step() noexcept {
  level_ = -level_;
  int halves = 1;
  if (halfPending_) {
    halfPending_ = false;
    ++bit_;
  } else {
    const bool one = bit_ < 64 ? ((wordLo_ >> bit_) & 1) : ((wordHi_ >> (bit_ - 64)) & 1);
    if (one) {
      halfPending_ = true;
    } else {
      ++bit_;
      halves = 2;
    }
  }
  for (int i = 0; i < halves && walking_; ++i) {
    quotient_ += stepQuotient_;
    remainder_ += stepRemainder_;
    if (remainder_ >= divisor_) {
      remainder_ -= divisor_;
      quotient_ += 1;
    }
  }
  if (bit_ == 80) {
    bit_ = 0;
    ++frameIndex_;
    buildFrame();
  }
  nextTransition_ = edge();
}

void LTCSynth::buildTable() noexcept {
  periodFrames_ = 0;
  tableRate_ = domain_.rate;
  tableSampleRate_ = sampleRate_;
  const double whole = std::floor(sampleRate_);
  if (!(whole == sampleRate_ && whole > 0 && whole < 1e9)) return;
  const LTCFrame::FrameRate fps = LTCFrame::frameRate(domain_.rate);
  const int64_t perHalf = static_cast<int64_t>(whole) * fps.den;
  const int64_t divisor = int64_t{kHalves} * fps.num;
  // The fewest frames that last a whole number of samples.
  const int64_t frames = fps.num / std::gcd(perHalf, fps.num);
  if (frames > kMaxPeriodFrames) return;
  const int64_t samples = frames * perHalf / fps.num;
  if (samples > INT32_MAX) return;
  const int64_t halves = frames * kHalves;
  const int64_t stepQuotient = perHalf / divisor;
  const int64_t stepRemainder = perHalf % divisor;
  int64_t quotient = 0, remainder = 0, longest = 0;
  for (int64_t h = 0; h <= halves; ++h) {
    // Halves up, as LTCFrame::sample rounds at and after sample 0.
    halfStarts_[static_cast<size_t>(h)] =
        static_cast<int32_t>(quotient + (2 * remainder >= divisor ? 1 : 0));
    if (h > 0)
      longest = std::max<int64_t>(
          longest, halfStarts_[static_cast<size_t>(h)] - halfStarts_[static_cast<size_t>(h - 1)]);
    quotient += stepQuotient;
    remainder += stepRemainder;
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient += 1;
    }
  }
  const int64_t width = std::max<int64_t>((longest + 3) / 4 * 4, 4);
  if (width > kMaxRunWidth) return;
  runWidth_ = width;
  longestHalf_ = longest;
  periodSamples_ = samples;
  periodFrames_ = static_cast<int>(frames);
}

// The level of each half cell of the frame, from its bits: every cell starts
// with a change and a one changes again in its middle, so the level after
// half cell h is the parity of the changes up to it, counted from the
// negative level every frame starts from.
void LTCSynth::buildLevels() noexcept {
  const uint64_t starts = 0x5555555555555555u;
  const uint64_t a = prefixParity(starts | spread(wordLo_) << 1);
  const uint64_t b = prefixParity(starts | spread(wordLo_ >> 32) << 1) ^ (0 - (a >> 63));
  const uint64_t c = prefixParity(starts | spread(wordHi_) << 1) ^ (0 - (b >> 63));
  levels_[0] = a;
  levels_[1] = b;
  levels_[2] = c;
}

void LTCSynth::tablePosition(int64_t songFrame) noexcept {
  const int64_t sample = songFrame + offsetFrames_;
  const int64_t period = sample / periodSamples_;
  const auto within = static_cast<int32_t>(sample % periodSamples_);
  const int32_t* first = halfStarts_.data();
  const int32_t* last = first + int64_t{periodFrames_} * kHalves;
  halfIndex_ = (std::upper_bound(first, last, within) - first) - 1;
  const int64_t frame = halfIndex_ / kHalves;
  frameHalfEnd_ = (frame + 1) * kHalves;
  periodStart_ = period * periodSamples_ - offsetFrames_;
  frameIndex_ = period * periodFrames_ + frame;
  buildFrame();
  buildLevels();
  tabled_ = true;
}

void LTCSynth::reposition(int64_t songFrame) noexcept {
  if (tableRate_ != domain_.rate || tableSampleRate_ != sampleRate_) buildTable();
  tabled_ = false;
  if (periodFrames_ > 0) {
    const int64_t sample = saturatingAdd(songFrame, offsetFrames_);
    if (sample >= 0 && sample < kInt64Max) {
      tablePosition(songFrame);
      return;
    }
  }
  // One frame early, so that rounding never leaves the machine past the span.
  const double frames = static_cast<double>(saturatingAdd(songFrame, offsetFrames_)) / sampleRate_ *
                        framesPerSecond(domain_.rate);
  frameIndex_ = (std::isfinite(frames) ? flooredInt64(frames) : 0) - 1;
  buildFrame();
  bit_ = 0;
  halfPending_ = false;
  level_ = -1.0f;
  startEdgeWalk();
  nextTransition_ = edge();
  while (nextTransition_ < songFrame) step();
}

void LTCSynth::renderEdges(int64_t startFrame, int64_t from, int64_t to, float amplitude,
                           float* out) noexcept {
  int64_t i = from;
  while (i < to) {
    const int64_t p = startFrame + i;
    while (p >= nextTransition_) step();
    const int64_t run = std::min(to - i, nextTransition_ - p);
    std::fill(out + i, out + i + run, amplitude * level_);
    i += run;
  }
}

template <int Width>
void LTCSynth::renderTable(int64_t startFrame, int64_t from, int64_t frames, float amplitude,
                           float* out) noexcept {
  // The two levels as bit patterns, chosen by mask: no branch on the bits.
  uint32_t low = 0, high = 0;
  const float lowValue = amplitude * -1.0f, highValue = amplitude * 1.0f;
  std::memcpy(&low, &lowValue, sizeof low);
  std::memcpy(&high, &highValue, sizeof high);
  const uint32_t flip = low ^ high;
  const int32_t* starts = halfStarts_.data();
  const int64_t periodHalves = int64_t{periodFrames_} * kHalves;
  int64_t base = periodStart_ - startFrame;  // where the period begins in `out`
  int64_t g = halfIndex_;
  int64_t h = g - (frameHalfEnd_ - kHalves);
  int64_t i = from;
  const auto nextFrame = [&] {
    h = 0;
    ++frameIndex_;
    if (g == periodHalves) {
      g = 0;
      periodStart_ += periodSamples_;
      base += periodSamples_;
    }
    frameHalfEnd_ = g + kHalves;
    buildFrame();
    buildLevels();
  };
  for (;;) {
    // A batch of half cells within one word of levels and one frame, each
    // starting at least Width samples before the end: Width samples stored
    // for each, with no check on its length.
    const int64_t limit = frames - Width;
    if (i <= limit) {
      const int64_t n = std::min(kHalves - h, 64 - (h & 63));
      uint64_t word = levels_[h >> 6] >> (h & 63);
      int64_t k = 0;
      // Two at a time while the second surely starts early enough too.
      const int64_t limitTwo = limit - longestHalf_;
      while (k + 2 <= n && i <= limitTwo) {
        const int64_t middle = base + starts[g + k + 1];
        const int64_t end = base + starts[g + k + 2];
        const uint32_t first = low ^ (flip & (0u - static_cast<uint32_t>(word & 1)));
        const uint32_t second = low ^ (flip & (0u - static_cast<uint32_t>((word >> 1) & 1)));
        word >>= 2;
        const Bits4 one = {first, first, first, first};
        for (int j = 0; j < Width; j += 4) std::memcpy(out + i + j, &one, sizeof one);
        const Bits4 two = {second, second, second, second};
        for (int j = 0; j < Width; j += 4) std::memcpy(out + middle + j, &two, sizeof two);
        i = end;
        k += 2;
      }
      while (k < n && i <= limit) {
        const int64_t end = base + starts[g + k + 1];
        const uint32_t bits = low ^ (flip & (0u - static_cast<uint32_t>(word & 1)));
        word >>= 1;
        // Past the half cell's end the next half cells write over the rest.
        const Bits4 four = {bits, bits, bits, bits};
        for (int j = 0; j < Width; j += 4) std::memcpy(out + i + j, &four, sizeof four);
        i = end;
        ++k;
      }
      g += k;
      h += k;
      if (h == kHalves) nextFrame();
      continue;
    }
    // The last few samples, exactly.
    const int64_t end = base + starts[g + 1];
    const auto up = static_cast<uint32_t>((levels_[h >> 6] >> (h & 63)) & 1);
    const uint32_t bits = low ^ (flip & (0u - up));
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    if (end >= frames) {
      std::fill(out + i, out + frames, v);
      break;
    }
    std::fill(out + i, out + end, v);
    i = end;
    ++g;
    if (++h == kHalves) nextFrame();
  }
  halfIndex_ = g;
}

// One instance per run width, so each half cell's stores unroll.
template <int... Widths>
constexpr std::array<LTCSynth::TableRender, sizeof...(Widths)> LTCSynth::tableRenders(
    std::integer_sequence<int, Widths...>) {
  return {&LTCSynth::renderTable<(Widths + 1) * 4>...};
}

void LTCSynth::render(int64_t startFrame, int64_t frames, float amplitude, float* out) noexcept {
  if (frames < 1) return;
  if (startFrame != expectedStart_) reposition(startFrame);
  int64_t i = 0;
  if (!tabled_) {
    int64_t to = frames;
    if (periodFrames_ > 0) {
      // The table serves from the signal's sample 0 on.
      const int64_t untilZero = saturatingSub(saturatingSub(0, offsetFrames_), startFrame);
      if (untilZero < frames) to = std::max<int64_t>(untilZero, 0);
    }
    renderEdges(startFrame, 0, to, amplitude, out);
    i = to;
    if (i < frames) tablePosition(startFrame + i);
  }
  if (tabled_ && i < frames) {
    static constexpr auto renders =
        tableRenders(std::make_integer_sequence<int, kMaxRunWidth / 4>());
    (this->*renders[static_cast<size_t>(runWidth_ / 4 - 1)])(startFrame, i, frames, amplitude, out);
  }
  expectedStart_ = startFrame + frames;
}

}  // namespace tavrin
