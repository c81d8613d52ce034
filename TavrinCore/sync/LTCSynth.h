#pragma once

#include <cstdint>

#include "TavrinCore/sync/TimecodeDomain.h"

namespace tavrin {

// Writes the linear timecode square wave of a song's timecode for any span
// of song frames, continuing from one call to the next and repositioning
// itself when a span does not continue the last. The live LTC output and the
// export both use it, so a file holds exactly what the output sends.
//
// Render thread: render never allocates, locks or waits. One thread at a time.
class LTCSynth {
 public:
  LTCSynth() = default;

  // An unchanged configuration keeps the position; any change makes the next
  // render reposition. The offset (seconds, positive runs ahead of the song)
  // is rounded to whole samples.
  void configure(const TimecodeDomain& domain, double sampleRate, double offsetSeconds);
  // Overwrites `frames` samples for the song frames startFrame … with
  // ±amplitude.
  void render(int64_t startFrame, int64_t frames, float amplitude, float* out) noexcept;
  // The timecode frame count shown at a song frame.
  int64_t frameCount(int64_t songFrame) const;

  const TimecodeDomain& domain() const { return domain_; }
  double sampleRate() const { return sampleRate_; }
  int64_t offsetFrames() const { return offsetFrames_; }

 private:
  void reposition(int64_t songFrame) noexcept;
  void buildFrame() noexcept;
  void step() noexcept;
  int64_t edge() const noexcept;
  void startEdgeWalk() noexcept;

  TimecodeDomain domain_ = TimecodeDomain::defaultDomain();
  double sampleRate_ = 48000;
  int64_t offsetFrames_ = 0;
  int64_t expectedStart_ = INT64_MIN;
  int64_t frameIndex_ = 0;
  uint64_t wordLo_ = 0;
  uint64_t wordHi_ = 0;
  int bit_ = 0;
  bool halfPending_ = false;
  float level_ = -1.0f;
  int64_t nextTransition_ = 0;
  // Edge times walked in whole numbers: the half cells since frame 0 times
  // sampleRate × den over 160 × num, kept as quotient and remainder, so a
  // step is a few additions instead of a division. Off when the sample rate
  // is no whole number.
  bool walking_ = false;
  int64_t stepQuotient_ = 0;
  int64_t stepRemainder_ = 0;
  int64_t divisor_ = 1;
  int64_t quotient_ = 0;
  int64_t remainder_ = 0;
};

}  // namespace tavrin
