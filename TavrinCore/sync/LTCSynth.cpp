#include "TavrinCore/sync/LTCSynth.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/sync/LTCFrame.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

using namespace timemath;

namespace {

// The first edge of a walk is found once in 128 bits; the walk then adds.
__extension__ typedef __int128 Int128;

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

void LTCSynth::reposition(int64_t songFrame) noexcept {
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

void LTCSynth::render(int64_t startFrame, int64_t frames, float amplitude, float* out) noexcept {
  if (frames < 1) return;
  if (startFrame != expectedStart_) reposition(startFrame);
  int64_t i = 0;
  while (i < frames) {
    const int64_t p = startFrame + i;
    while (p >= nextTransition_) step();
    const int64_t run = std::min(frames - i, nextTransition_ - p);
    std::fill(out + i, out + i + run, amplitude * level_);
    i += run;
  }
  expectedStart_ = startFrame + frames;
}

}  // namespace tavrin
