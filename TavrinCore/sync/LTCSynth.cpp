#include "TavrinCore/sync/LTCSynth.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/sync/LTCFrame.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

using namespace timemath;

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
  return LTCFrame::sample(frameIndex_, bit_, halfPending_, domain_.rate, sampleRate_) -
         offsetFrames_;
}

// One edge of the biphase-mark code: every cell starts with a change, a one
// changes again in its middle.
void LTCSynth::step() noexcept {
  level_ = -level_;
  if (halfPending_) {
    halfPending_ = false;
    ++bit_;
  } else {
    const bool one = bit_ < 64 ? ((wordLo_ >> bit_) & 1) : ((wordHi_ >> (bit_ - 64)) & 1);
    if (one)
      halfPending_ = true;
    else
      ++bit_;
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
