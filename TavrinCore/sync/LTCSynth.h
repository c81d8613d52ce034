#pragma once

#include <array>
#include <cstdint>
#include <utility>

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
  // Walks edges one by one for out[from, to).
  void renderEdges(int64_t startFrame, int64_t from, int64_t to, float amplitude,
                   float* out) noexcept;
  void buildTable() noexcept;
  void tablePosition(int64_t songFrame) noexcept;
  void buildLevels() noexcept;
  template <int Width>
  void renderTable(int64_t startFrame, int64_t from, int64_t frames, float amplitude,
                   float* out) noexcept;
  using TableRender = void (LTCSynth::*)(int64_t, int64_t, int64_t, float, float*) noexcept;
  template <int... Widths>
  static constexpr std::array<TableRender, sizeof...(Widths)> tableRenders(
      std::integer_sequence<int, Widths...>);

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

  // At a whole sample rate the half cells of a run of frames start on the
  // same samples again after a whole number of samples (one frame at 25 fps
  // and 48 kHz, five at 29.97 and 48 kHz, a hundred at 29.97 and 44.1 kHz).
  // Their starts, worked out once per rate, let a render write each half
  // cell as one fixed-width run with its level taken from a bit mask of the
  // frame, with no branch on the bits. Used from sample 0 on (every edge
  // there rounds the same in every period); before it, and where the
  // period is too long to hold, the edges are walked one by one.
  static constexpr int kMaxPeriodFrames = 100;
  static constexpr int kHalves = 160;
  static constexpr int64_t kMaxRunWidth = 64;
  std::array<int32_t, kMaxPeriodFrames * kHalves + 1> halfStarts_{};
  int periodFrames_ = 0;  // 0: no table for this rate
  int64_t periodSamples_ = 0;
  int64_t runWidth_ = 0;  // samples written per half cell, a multiple of 4
  int64_t longestHalf_ = 0;
  TimecodeRate tableRate_ = TimecodeRate::fps30;
  double tableSampleRate_ = 0;
  bool tabled_ = false;       // the position is held as period, half cell
  int64_t periodStart_ = 0;   // song frame of the period's first sample
  int64_t halfIndex_ = 0;     // half cell of the period holding the next sample
  int64_t frameHalfEnd_ = 0;  // its frame's end, in half cells of the period
  uint64_t levels_[3] = {};   // bit h: half cell h of the frame is positive
};

}  // namespace tavrin
