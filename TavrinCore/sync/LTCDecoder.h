#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/sync/TimecodeRate.h"

namespace tavrin {

// Reads linear timecode from mono audio. It works on the intervals between
// edges, so polarity, level (above a floor) and small speed changes do not
// matter; it tracks the bit period as it goes. Each frame found carries the
// fractional sample positions where its 80 bits began and ended.
//
// Audio input thread: feed never allocates, locks or waits. All lists exist
// at their final sizes from construction. Bad input only moves the counters.
class LTCDecoder {
 public:
  struct Frame {
    int64_t frameCount = 0;
    Timecode timecode{};
    double startSample = 0;
    double endSample = 0;
    bool dropFrame = false;

    double samplesPerFrame() const { return endSample - startSample; }
    bool operator==(const Frame&) const = default;
  };

  static constexpr int outputCapacity = 16;

  LTCDecoder() = default;

  // The rate expected (and given to decoded timecodes) and the input rate.
  // Restarts edge and bit tracking; counters and the period ring stay.
  void configure(TimecodeRate rate, double sampleRate);
  // Forgets edges and bits; rate, period, counters and output stay.
  void reset();
  // Decodes `count` samples whose first has the absolute index startIndex.
  // A block that does not continue the last restarts tracking. Samples that
  // are not finite count as silence.
  void feed(const float* samples, int64_t count, int64_t startIndex) noexcept;

  const std::array<Frame, outputCapacity>& output() const { return output_; }
  int outputCount() const { return outputCount_; }
  void clearOutput() { outputCount_ = 0; }

  // The rate measured over the last eight frames; none until eight valid
  // frames arrived, or when no rate lies within half a percent.
  std::optional<TimecodeRate> detectedRate() const;

  TimecodeRate rate() const { return rate_; }
  double sampleRate() const { return sampleRate_; }
  double bitPeriod() const { return bitPeriod_; }
  int64_t transitions() const { return transitions_; }
  int64_t framesDecoded() const { return framesDecoded_; }
  int64_t syncErrors() const { return syncErrors_; }
  int64_t glitches() const { return glitches_; }
  int64_t lastSampleIndex() const { return lastSampleIndex_; }
  double lastFrameEndSample() const { return lastFrameEndSample_; }
  float inputPeak() const { return inputPeak_; }

 private:
  void shiftIn(bool one, double start, double length, double edge) noexcept;
  void readFrame(double edge) noexcept;

  TimecodeRate rate_ = TimecodeRate::fps30;
  double sampleRate_ = 48000;
  double nominalBitPeriod_ = 20;
  double bitPeriod_ = 20;
  int level_ = 0;
  float envelope_ = 0;
  float envelopeDecay_ = 1;
  float previous_ = 0;
  int64_t previousIndex_ = -1;
  double lastZeroCrossing_ = -1;
  double lastTransition_ = -1;
  bool halfPending_ = false;
  double halfStart_ = 0;
  uint64_t wordLo_ = 0;
  uint64_t wordHi_ = 0;
  int bitsSinceSync_ = 0;
  bool haveSync_ = false;
  std::array<double, 80> bitStarts_{};
  int bitStartIndex_ = 0;
  std::array<Frame, outputCapacity> output_{};
  int outputCount_ = 0;
  int64_t transitions_ = 0;
  int64_t framesDecoded_ = 0;
  int64_t syncErrors_ = 0;
  int64_t glitches_ = 0;
  int64_t lastSampleIndex_ = -1;
  double lastFrameEndSample_ = -1;
  float inputPeak_ = 0;
  std::array<double, 8> periods_{};
  int periodIndex_ = 0;
  int periodCount_ = 0;
  bool lastDropFrame_ = false;
};

}  // namespace tavrin
