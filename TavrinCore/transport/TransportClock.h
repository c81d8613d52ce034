#pragma once

#include <cstdint>

#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// The transport as everything off the render thread sees it: whether it plays
// and which song second sat on which sample, with the song's tempo map and
// timecode domain. From it follow song seconds, ticks, bars and timecode of
// any sample, and back. A plain value; `generation` tells whether the
// renderer's timeline jumped since the clock was taken.
struct TransportClock {
  double sampleRate = 48000.0;
  bool isPlaying = false;
  double anchorSeconds = 0.0;
  int64_t anchorSampleTime = 0;
  TempoMap tempoMap;
  TimecodeDomain timecode;
  uint64_t generation = 0;

  // Stopped at second 0, anchor sample 0.
  static TransportClock idle(double sampleRate, const TempoMap& map, const TimecodeDomain& domain);

  double seconds(int64_t atSampleTime) const;
  int64_t sampleTime(double atSeconds) const;
  int64_t tick(int64_t atSampleTime) const;
  int64_t sampleTimeAtTick(int64_t tick) const;
  MusicalPosition musicalPosition(int64_t atSampleTime) const;
  int64_t frameCount(int64_t atSampleTime) const;
  Timecode timecodeAt(int64_t atSampleTime) const;
  // The sample where a timecode frame (plus quarter frames) falls.
  int64_t sampleTime(int64_t atFrameCount, int64_t quarter) const;

  bool operator==(const TransportClock&) const = default;
};

}  // namespace tavrin
