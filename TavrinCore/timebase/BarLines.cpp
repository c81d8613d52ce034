#include "TavrinCore/timebase/BarLines.h"

#include <algorithm>

#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin::BarLines {

namespace {

int64_t barStartFrame(const TempoMap& map, int64_t index, double sampleRate) {
  return map.frame(map.tickAtBarIndex(index), sampleRate);
}

// The bar holding a frame's tick, stepped back while rounding puts its start
// after the frame.
int64_t barIndexAtOrBefore(const TempoMap& map, int64_t frame, double sampleRate) {
  int64_t b = map.barIndex(map.tickAtFrame(frame, sampleRate));
  while (b >= 1 && barStartFrame(map, b, sampleRate) > frame) --b;
  return b;
}

}  // namespace

int64_t beatStart(const TempoMap& map, int64_t tick) {
  const int64_t t = std::clamp<int64_t>(tick, 0, TempoMap::maxTick);
  return t - map.position(t).tick;
}

int64_t beatsBack(const TempoMap& map, int64_t tick, int64_t count) {
  int64_t t = tick;
  for (int64_t i = 0; i < count && t >= 1; ++i) t = beatStart(map, t - 1);
  return std::max<int64_t>(t, 0);
}

int64_t atOrBefore(const TempoMap& map, int64_t frame, double sampleRate) {
  if (frame < 1) return 0;
  return barStartFrame(map, barIndexAtOrBefore(map, frame, sampleRate), sampleRate);
}

std::optional<int64_t> after(const TempoMap& map, int64_t frame, double sampleRate) {
  const int64_t b = map.barIndex(map.tickAtFrame(std::max<int64_t>(frame, 0), sampleRate));
  for (int64_t k = 0; k <= 4; ++k) {
    const int64_t f = barStartFrame(map, timemath::saturatingAdd(b, k), sampleRate);
    if (f > frame) return f;
  }
  return std::nullopt;
}

int64_t indexAtOrAfter(const TempoMap& map, int64_t frame, double sampleRate) {
  if (frame < 1) return 0;
  const int64_t b = barIndexAtOrBefore(map, frame, sampleRate);
  return barStartFrame(map, b, sampleRate) == frame ? b : b + 1;
}

int64_t beatTickAtOrAfter(const TempoMap& map, int64_t frame, double sampleRate) {
  if (frame < 1) return 0;
  const int64_t t0 = map.tickAtFrame(frame, sampleRate);
  const int64_t start = beatStart(map, t0);
  if (start == t0 || map.frame(start, sampleRate) == frame) return start;
  return start + map.position(t0).ticksPerBeat;
}

}  // namespace tavrin::BarLines
