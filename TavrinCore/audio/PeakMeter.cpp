#include "TavrinCore/audio/PeakMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavrin {

namespace {
constexpr int64_t kNoHistory = std::numeric_limits<int64_t>::min();
constexpr int64_t kRingMask = PeakMeter::historyFrames - 1;
}  // namespace

PeakMeter::PeakMeter()
    : history_(new float[historyFrames]()), historyEnd_(kNoHistory), historyStart_(kNoHistory) {}

void PeakMeter::process(const TapBuffer& buffer, const TapTime& time) {
  if (buffer.channels == nullptr || buffer.channelCount < 1 || buffer.frames < 1) return;
  if (!time.sampleTimeValid) return;
  const int64_t n = buffer.frames;
  const int64_t c = buffer.channelCount;
  const int64_t t0 = time.sampleTime;

  std::lock_guard guard(lock_);
  tapSampleRate_ = time.sampleRate;

  if (armed_) {
    const int64_t o = gateSample_ - t0;
    if (o < n) {
      for (int64_t f = std::max<int64_t>(o, 0); f < n && armed_; ++f) {
        for (int64_t ch = 0; ch < c; ++ch) {
          if (ch == skipChannel_) continue;
          if (std::fabs(buffer.channels[ch][f]) > silence) {
            firstAudioSample_ = t0 + f;
            armed_ = false;
            break;
          }
        }
      }
    }
  }

  // A gap or jump in the output timeline (or the first buffer) starts the
  // history afresh: older samples no longer line up with their times.
  if (t0 != historyEnd_) historyStart_ = t0;
  const float* channel0 = buffer.channels[0];
  for (int64_t k = 0; k < n; ++k) history_[static_cast<size_t>((t0 + k) & kRingMask)] = channel0[k];
  historyEnd_ = t0 + n;
  historyStart_ = std::max(historyEnd_ - historyFrames, historyStart_);

  if (captureActive_) {
    const int64_t a = std::max(t0, captureFrom_);
    const int64_t b = std::min(captureFrom_ + captureWanted_, t0 + n);
    if (a < b) {
      for (int64_t t = a; t < b; ++t)
        capture_[static_cast<size_t>(t - captureFrom_)] = channel0[t - t0];
      captureFilled_ = std::max(b - captureFrom_, captureFilled_);
      if (captureFilled_ >= captureWanted_) captureActive_ = false;
    } else if (t0 >= captureFrom_ + captureWanted_) {
      captureActive_ = false;  // the wanted stretch has already gone by
    }
  }
}

void PeakMeter::arm(int64_t gateSample) {
  std::lock_guard guard(lock_);
  armed_ = true;
  gateSample_ = gateSample;
  firstAudioSample_.reset();
}

void PeakMeter::setSkipChannel(int64_t channel) {
  std::lock_guard guard(lock_);
  skipChannel_ = channel;
}

std::optional<int64_t> PeakMeter::firstAudioSample() const {
  std::lock_guard guard(lock_);
  return firstAudioSample_;
}

bool PeakMeter::isArmed() const {
  std::lock_guard guard(lock_);
  return armed_;
}

double PeakMeter::tapSampleRate() const {
  std::lock_guard guard(lock_);
  return tapSampleRate_;
}

void PeakMeter::beginCapture(int64_t from, int64_t frames) {
  const int64_t wanted = std::max<int64_t>(frames, 0);
  // Allocated before the lock, so the tap thread never waits on an allocation.
  std::vector<float> fresh(static_cast<size_t>(wanted), 0.0f);
  std::lock_guard guard(lock_);
  int64_t filled = 0;
  if (historyEnd_ != kNoHistory && historyStart_ <= from && from < historyEnd_) {
    const int64_t e = std::min(from + wanted, historyEnd_);
    for (int64_t t = from; t < e; ++t)
      fresh[static_cast<size_t>(t - from)] = history_[static_cast<size_t>(t & kRingMask)];
    filled = e - from;
  }
  captureFrom_ = from;
  captureWanted_ = wanted;
  captureFilled_ = filled;
  capture_.swap(fresh);
  captureActive_ = filled < wanted;
  // `fresh` now holds the old capture and is freed after the lock is released.
}

std::optional<std::vector<float>> PeakMeter::capturedOutput() const {
  std::lock_guard guard(lock_);
  if (captureActive_ || captureWanted_ == 0) return std::nullopt;
  return capture_;
}

}  // namespace tavrin
