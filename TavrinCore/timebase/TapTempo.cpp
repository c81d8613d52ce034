#include "TavrinCore/timebase/TapTempo.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

double clampToMap(double bpm) {
  // Not-a-number stays so and fails validation: no map is better than a wrong one.
  if (std::isnan(bpm)) return bpm;
  return std::clamp(bpm, TempoMap::minBPM, TempoMap::maxBPM);
}

}  // namespace

std::optional<double> TapTempo::tap(double at) {
  if (!std::isfinite(at)) {
    taps.clear();
    return std::nullopt;
  }
  if (!taps.empty() && (at <= taps.back() || at - taps.back() > resetGap)) taps.clear();
  taps.push_back(at);
  if (taps.size() > window + 1) taps.erase(taps.begin(), taps.end() - (window + 1));
  return bpm();
}

std::optional<double> TapTempo::bpm() const {
  if (taps.size() < needed) return std::nullopt;
  const double interval = (taps.back() - taps.front()) / static_cast<double>(taps.size() - 1);
  if (!(interval > 0)) return std::nullopt;
  return std::clamp(std::round(60.0 / interval * 10.0) / 10.0, minBPM, maxBPM);
}

double TapTempo::rounded(double bpm) {
  return std::clamp(std::round(bpm * 10.0) / 10.0, minBPM, maxBPM);
}

std::optional<TempoMap> TapTempo::map(const TempoMap& map, double bpm) {
  const std::vector<TempoEvent>& events = map.tempoEvents();
  if (!(events.front().bpm > 0)) return std::nullopt;
  const double ratio = bpm / events.front().bpm;
  std::vector<TempoEvent> scaled = events;
  for (size_t i = 0; i < scaled.size(); ++i) {
    TempoEvent& e = scaled[i];
    e.bpm = i == 0 ? bpm : clampToMap(e.bpm * ratio);
    if (e.endBPM) e.endBPM = clampToMap(*e.endBPM * ratio);
  }
  return TempoMap::make(std::move(scaled), map.meterEvents(), map.firstBarNumber());
}

std::optional<TempoMap> TapTempo::mapFrom(const TempoMap& map, double bpm, int64_t atTick) {
  const double current = map.tempo(atTick);
  if (!(current > 0) || atTick < 1) return TapTempo::map(map, bpm);
  const double ratio = bpm / current;
  const std::vector<TempoEvent>& events = map.tempoEvents();

  std::vector<TempoEvent> result;
  std::optional<TempoEvent> replaced;
  for (size_t i = 0; i < events.size(); ++i) {
    TempoEvent e = events[i];
    if (e.tick > atTick) {
      e.bpm = clampToMap(e.bpm * ratio);
      if (e.endBPM) e.endBPM = clampToMap(*e.endBPM * ratio);
    } else if (e.tick == atTick) {
      replaced = e;
      continue;
    } else {
      const std::optional<int64_t> next =
          i + 1 < events.size() ? std::optional<int64_t>(events[i + 1].tick) : std::nullopt;
      const std::optional<int64_t> end = e.rampEnd(next);
      if (end && *end > atTick) {
        // Cut the ramp where the tap lands, at the tempo it had reached.
        e.rampTicks = atTick - e.tick;
        e.endBPM = current;
      }
    }
    result.push_back(e);
  }
  TempoEvent tapped{atTick, bpm, std::nullopt, std::nullopt};
  if (replaced) {
    tapped.rampTicks = replaced->rampTicks;
    if (replaced->endBPM) tapped.endBPM = clampToMap(*replaced->endBPM * ratio);
  }
  result.push_back(tapped);
  return TempoMap::make(std::move(result), map.meterEvents(), map.firstBarNumber());
}

int64_t TapTempo::barLine(int64_t atOrAfter, const TempoMap& map) {
  const int64_t index = map.barIndex(std::max<int64_t>(atOrAfter, 0));
  const int64_t start = map.tickAtBarIndex(index);
  if (start >= atOrAfter) return start;
  return map.tickAtBarIndex(index + 1);
}

}  // namespace tavrin
