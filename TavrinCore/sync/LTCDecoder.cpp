#include "TavrinCore/sync/LTCDecoder.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/sync/LTCFrame.h"

namespace tavrin {

void LTCDecoder::configure(TimecodeRate rate, double sampleRate) {
  rate_ = rate;
  sampleRate_ = sampleRate;
  nominalBitPeriod_ = sampleRate / LTCFrame::bitsPerSecond(rate);
  bitPeriod_ = nominalBitPeriod_;
  // A 50 ms envelope: long enough to ride over a frame's quiet stretches,
  // short enough to follow a fader.
  envelopeDecay_ = static_cast<float>(1.0 - 1.0 / (0.05 * sampleRate));
  reset();
}

void LTCDecoder::reset() {
  level_ = 0;
  envelope_ = 0;
  previousIndex_ = -1;
  lastZeroCrossing_ = -1;
  lastTransition_ = -1;
  halfPending_ = false;
  wordLo_ = 0;
  wordHi_ = 0;
  bitsSinceSync_ = 0;
  haveSync_ = false;
}

void LTCDecoder::feed(const float* samples, int64_t count, int64_t startIndex) noexcept {
  if (count < 1) return;
  if (previousIndex_ >= 0 && startIndex != previousIndex_ + 1) reset();
  float peak = 0;
  for (int64_t i = 0; i < count; ++i) {
    float x = samples[i];
    if (!std::isfinite(x)) x = 0;
    const int64_t n = startIndex + i;
    const float magnitude = std::fabs(x);
    peak = std::max(peak, magnitude);
    envelope_ = std::max(envelope_ * envelopeDecay_, magnitude);
    const float threshold = std::max(0.25f * envelope_, 0.0001f);

    if (previousIndex_ >= 0 && ((x >= 0) != (previous_ >= 0))) {
      const float p = previous_;
      const float fraction = p / (p - x);
      lastZeroCrossing_ = static_cast<double>(n - 1) + static_cast<double>(fraction) + 0.5;
    }

    int newLevel = level_;
    double t = static_cast<double>(n);
    if (level_ == 0) {
      if (x > threshold)
        newLevel = 1;
      else if (x < -threshold)
        newLevel = -1;
    } else if (level_ == 1 && x < -threshold) {
      newLevel = -1;
      if (lastZeroCrossing_ >= 0) t = lastZeroCrossing_;
    } else if (level_ == -1 && x > threshold) {
      newLevel = 1;
      if (lastZeroCrossing_ >= 0) t = lastZeroCrossing_;
    }

    if (newLevel != level_) {
      level_ = newLevel;
      ++transitions_;
      if (lastTransition_ < 0) {
        lastTransition_ = t;
      } else {
        const double d = t - lastTransition_;
        const double period = bitPeriod_;
        if (d < 0.25 * period) {
          // Too close to the last edge to be one: time the next edge from
          // the last real one.
          ++glitches_;
        } else if (d > 2.5 * period) {
          halfPending_ = false;
          bitsSinceSync_ = 0;
          haveSync_ = false;
          lastTransition_ = t;
        } else if (d <= 0.75 * period) {
          if (!halfPending_) {
            halfPending_ = true;
            halfStart_ = lastTransition_;
          } else {
            halfPending_ = false;
            shiftIn(true, halfStart_, t - halfStart_, t);
          }
          lastTransition_ = t;
        } else {
          if (halfPending_) {
            halfPending_ = false;
            bitsSinceSync_ = 0;
          }
          shiftIn(false, lastTransition_, d, t);
          lastTransition_ = t;
        }
      }
    }
    previous_ = x;
    previousIndex_ = n;
  }
  inputPeak_ = peak;
  lastSampleIndex_ = startIndex + count - 1;
}

void LTCDecoder::shiftIn(bool one, double start, double length, double edge) noexcept {
  if (length > 0.5 * nominalBitPeriod_ && length < 1.5 * nominalBitPeriod_)
    bitPeriod_ += 0.02 * (length - bitPeriod_);
  bitStarts_[static_cast<size_t>(bitStartIndex_)] = start;
  bitStartIndex_ = (bitStartIndex_ + 1) % 80;
  wordLo_ = (wordLo_ >> 1) | ((wordHi_ & 1) << 63);
  wordHi_ = (wordHi_ >> 1) | (one ? 0x8000 : 0);
  ++bitsSinceSync_;
  if (wordHi_ != LTCFrame::syncWord) return;
  if (bitsSinceSync_ <= 79) {
    // A sync word where none belongs only realigns the frame count.
    if (haveSync_) ++syncErrors_;
    bitsSinceSync_ = 0;
    haveSync_ = true;
    return;
  }
  bitsSinceSync_ = 0;
  haveSync_ = true;
  readFrame(edge);
}

void LTCDecoder::readFrame(double edge) noexcept {
  const Timecode t = LTCFrame::digits(wordLo_, rate_);
  if (!t.isValid()) {
    ++syncErrors_;
    return;
  }
  ++framesDecoded_;
  lastFrameEndSample_ = edge;
  const double start = bitStarts_[static_cast<size_t>(bitStartIndex_)];
  periods_[static_cast<size_t>(periodIndex_)] = edge - start;
  periodIndex_ = (periodIndex_ + 1) % 8;
  periodCount_ = std::min(periodCount_ + 1, 8);
  const bool dropFrame = (wordLo_ >> 10) & 1;
  lastDropFrame_ = dropFrame;
  if (outputCount_ < outputCapacity) {
    output_[static_cast<size_t>(outputCount_)] = {t.frameCount(), t, start, edge, dropFrame};
    ++outputCount_;
  }
}

std::optional<TimecodeRate> LTCDecoder::detectedRate() const {
  if (periodCount_ < 8) return std::nullopt;
  double sum = 0;
  for (double p : periods_) sum += p;
  const double mean = sum / 8;
  std::optional<TimecodeRate> best;
  double bestDeviation = 0;
  for (auto candidate :
       {TimecodeRate::fps24, TimecodeRate::fps25, TimecodeRate::fps2997NDF, TimecodeRate::fps30}) {
    const double deviation = std::fabs(sampleRate_ / mean / framesPerSecond(candidate) - 1);
    if (deviation < 0.005 && (!best || deviation < bestDeviation)) {
      best = candidate;
      bestDeviation = deviation;
    }
  }
  if (best == TimecodeRate::fps2997NDF && lastDropFrame_) return TimecodeRate::fps2997DF;
  return best;
}

}  // namespace tavrin
