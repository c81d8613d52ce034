#pragma once

#include <random>
#include <vector>

#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin::test {

// A tempo map with steps, ramps (to the next event, shorter, longer than the
// gap, with a zero or negative length) and meter changes, drawn from a seeded
// generator so a failure can be replayed. `lastTick` receives the last tempo
// event's tick.
inline TempoMap generatedMap(std::mt19937_64& random, int64_t& lastTick) {
  auto bpm = [&] { return 20 + static_cast<double>(random() % 2800) / 10.0; };
  std::vector<TempoEvent> tempo;
  int64_t tick = 0;
  const int tempoCount = 1 + static_cast<int>(random() % 12);
  for (int i = 0; i < tempoCount; ++i) {
    TempoEvent e{tick, bpm(), std::nullopt, std::nullopt};
    switch (random() % 4) {
      case 0:
        break;
      case 1:
        e.endBPM = bpm();
        break;
      default:
        e.endBPM = bpm();
        e.rampTicks = static_cast<int64_t>(random() % 20000) - 100;
        break;
    }
    tempo.push_back(e);
    lastTick = tick;
    tick += 1 + static_cast<int64_t>(random() % 30000);
  }
  auto meter = [&](int maxShift) {
    return Meter{static_cast<int64_t>(1 + random() % 15), int64_t{1} << (random() % maxShift)};
  };
  std::vector<MeterEvent> meters{MeterEvent{0, meter(5)}};
  int64_t bar = 0;
  const int meterCount = static_cast<int>(random() % 5);
  for (int i = 0; i < meterCount; ++i) {
    bar += 1 + static_cast<int64_t>(random() % 6);
    meters.push_back(MeterEvent{bar, meter(7)});
  }
  return TempoMap(tempo, meters, static_cast<int64_t>(random() % 5) - 2);
}

}  // namespace tavrin::test
