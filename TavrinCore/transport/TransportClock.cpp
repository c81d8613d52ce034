#include "TavrinCore/transport/TransportClock.h"

#include <algorithm>

#include "TavrinCore/sync/TimecodeRate.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

TransportClock TransportClock::idle(double sampleRate, const TempoMap& map,
                                    const TimecodeDomain& domain) {
  TransportClock clock;
  clock.sampleRate = sampleRate;
  clock.tempoMap = map;
  clock.timecode = domain;
  return clock;
}

double TransportClock::seconds(int64_t atSampleTime) const {
  if (!isPlaying) return anchorSeconds;
  // No negative elapsed time: a sample before the anchor reads as the anchor.
  return anchorSeconds +
         static_cast<double>(std::max<int64_t>(atSampleTime - anchorSampleTime, 0)) / sampleRate;
}

int64_t TransportClock::sampleTime(double atSeconds) const {
  if (!isPlaying) return anchorSampleTime;
  return anchorSampleTime + timemath::roundedInt64((atSeconds - anchorSeconds) * sampleRate);
}

int64_t TransportClock::tick(int64_t atSampleTime) const {
  return timemath::roundedInt64(tempoMap.exactTick(seconds(atSampleTime)));
}

int64_t TransportClock::sampleTimeAtTick(int64_t tick) const {
  return sampleTime(tempoMap.seconds(tick));
}

MusicalPosition TransportClock::musicalPosition(int64_t atSampleTime) const {
  return tempoMap.position(tick(atSampleTime));
}

int64_t TransportClock::frameCount(int64_t atSampleTime) const {
  return timecode.frameCount(seconds(atSampleTime));
}

Timecode TransportClock::timecodeAt(int64_t atSampleTime) const {
  return Timecode::fromFrameCount(frameCount(atSampleTime), timecode.rate);
}

int64_t TransportClock::sampleTime(int64_t atFrameCount, int64_t quarter) const {
  if (!isPlaying) return anchorSampleTime;
  const double x = static_cast<double>(atFrameCount - timecode.originFrames) +
                   static_cast<double>(quarter) * 0.25;
  const double rate = framesPerSecond(timecode.rate);
  return anchorSampleTime + timemath::roundedInt64((x / rate - anchorSeconds) * sampleRate);
}

}  // namespace tavrin
