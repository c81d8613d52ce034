#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/TimeMath.h"
#include "TavrinCore/timebase/WarpTime.h"

namespace tavrin {

namespace {

double clampBPM(double bpm) {
  return std::clamp(bpm, TempoMap::minBPM, TempoMap::maxBPM);
}

TempoEvent scaledCopy(const TempoEvent& e, double ratio) {
  TempoEvent out = e;
  out.bpm = clampBPM(ratio * e.bpm);
  if (e.endBPM) out.endBPM = clampBPM(ratio * *e.endBPM);
  return out;
}

int64_t nearestTick(double tick) {
  return timemath::roundedInt64(tick);
}

}  // namespace

TempoMap TempoMap::scaled(double ratio) const {
  if (ratio == 1 || !(std::isfinite(ratio) && ratio > 0)) return *this;
  std::vector<TempoEvent> events;
  events.reserve(tempoEvents_.size());
  for (const TempoEvent& e : tempoEvents_) events.push_back(scaledCopy(e, ratio));
  if (auto map = make(std::move(events), meterEvents_, firstBarNumber_)) return *map;
  return *this;
}

TempoMap TempoMap::played(const WarpTime& warp) const {
  if (warp.ramps.empty()) return scaled(warp.ratio);
  const std::vector<TempoEvent>& in = tempoEvents_;

  auto rampEndOf = [&](size_t j) -> std::optional<int64_t> {
    if (!in[j].ramps()) return std::nullopt;
    const std::optional<int64_t> next =
        j + 1 < in.size() ? std::optional<int64_t>(in[j + 1].tick) : std::nullopt;
    return in[j].rampEnd(next);
  };
  auto hasEventAt = [&](int64_t x) {
    auto it = std::lower_bound(in.begin(), in.end(), x,
                               [](const TempoEvent& e, int64_t t) { return e.tick < t; });
    return it != in.end() && it->tick == x;
  };
  auto tempoJustBefore = [&](int64_t x) {
    return hasEventAt(x) && x >= 1 ? tempo(x - 1) : tempo(std::max<int64_t>(x, 0));
  };
  auto warpRatioAt = [&](int64_t x) { return warp.ratioAtRecorded(seconds(x)); };
  // Index of the last event at or before a tick, or in.size() for none.
  auto lastAtOrBefore = [&](int64_t x) -> size_t {
    auto it = std::upper_bound(in.begin(), in.end(), x,
                               [](int64_t t, const TempoEvent& e) { return t < e.tick; });
    return it == in.begin() ? in.size() : static_cast<size_t>(it - in.begin() - 1);
  };
  // First event with a tick strictly above x.
  auto firstAbove = [&](int64_t x) -> size_t {
    return static_cast<size_t>(
        std::upper_bound(in.begin(), in.end(), x,
                         [](int64_t t, const TempoEvent& e) { return t < e.tick; }) -
        in.begin());
  };

  std::vector<TempoEvent> out;
  int64_t prevEnd = 0;
  double prevRatio = warp.ratio;
  std::vector<int64_t> points;
  for (const WarpTime::Ramp& ramp : warp.ramps) {
    const int64_t a = nearestTick(exactTick(std::max(0.0, ramp.start)));
    const int64_t startTick = std::max(prevEnd, a);
    const int64_t endTick =
        ramp.end == ramp.start
            ? startTick
            : std::max(startTick + 1, nearestTick(exactTick(std::max(0.0, ramp.end))));

    // A stretch of constant ratio between the previous ramp and this one
    // starts again where the previous ramp ended.
    if (prevEnd >= 1 && prevEnd < a) {
      TempoEvent e{prevEnd, clampBPM(prevRatio * tempo(prevEnd)), std::nullopt, std::nullopt};
      const size_t j = lastAtOrBefore(prevEnd);
      if (j < in.size()) {
        if (auto end = rampEndOf(j); end && *end > prevEnd) {
          if (*end > startTick) {
            e.endBPM = clampBPM(prevRatio * tempoJustBefore(startTick));
            e.rampTicks = startTick - prevEnd;
          } else {
            e.endBPM = clampBPM(prevRatio * *in[j].endBPM);
            e.rampTicks = *end - prevEnd;
          }
        }
      }
      out.push_back(e);
    }

    // Input events before the ramp, at the ratio in force there.
    for (size_t j = firstAbove(prevEnd == 0 ? -1 : prevEnd);
         j < in.size() && in[j].tick < startTick; ++j) {
      TempoEvent e = scaledCopy(in[j], prevRatio);
      if (auto end = rampEndOf(j); end && *end > startTick) {
        e.endBPM = clampBPM(prevRatio * tempoJustBefore(startTick));
        e.rampTicks = startTick - in[j].tick;
      }
      out.push_back(e);
    }

    if (startTick < endTick) {
      points.clear();
      points.push_back(startTick);
      points.push_back(endTick);
      // Events that can matter inside the ramp: the one in force at its start
      // and every one that begins inside it.
      const size_t first = lastAtOrBefore(startTick);
      for (size_t j = first < in.size() ? first : 0; j < in.size() && in[j].tick < endTick; ++j) {
        if (in[j].tick > startTick) points.push_back(in[j].tick);
        const std::optional<int64_t> end = rampEndOf(j);
        if (!end) continue;
        if (*end > startTick && *end < endTick) points.push_back(*end);
        const int64_t limit = std::min(endTick, *end);
        for (int64_t q = std::max(startTick, in[j].tick) + ticksPerQuarter; q < limit;
             q += ticksPerQuarter)
          points.push_back(q);
      }
      std::sort(points.begin(), points.end());
      points.erase(std::unique(points.begin(), points.end()), points.end());
      for (size_t i = 0; i + 1 < points.size(); ++i) {
        const int64_t p = points[i], next = points[i + 1];
        const double b0 = clampBPM(tempo(p) * warpRatioAt(p));
        const double b1 = clampBPM(tempoJustBefore(next) * warpRatioAt(next));
        TempoEvent e{p, b0, std::nullopt, std::nullopt};
        if (b1 != b0) e.endBPM = b1, e.rampTicks = next - p;
        out.push_back(e);
      }
    }
    prevEnd = endTick;
    prevRatio = ramp.toRatio;
  }

  const double lastRatio = warp.ramps.back().toRatio;
  if (prevEnd > 0 && !in.empty()) {
    TempoEvent e{prevEnd, clampBPM(lastRatio * tempo(prevEnd)), std::nullopt, std::nullopt};
    const size_t j = lastAtOrBefore(prevEnd);
    if (j < in.size()) {
      if (auto end = rampEndOf(j); end && *end > prevEnd) {
        e.endBPM = clampBPM(lastRatio * *in[j].endBPM);
        e.rampTicks = *end - prevEnd;
      }
    }
    out.push_back(e);
  }
  for (size_t j = firstAbove(prevEnd == 0 ? -1 : prevEnd); j < in.size(); ++j)
    out.push_back(scaledCopy(in[j], lastRatio));

  // Two events at one tick: the later one stands.
  std::vector<TempoEvent> merged;
  merged.reserve(out.size());
  for (const TempoEvent& e : out) {
    if (!merged.empty() && merged.back().tick == e.tick)
      merged.back() = e;
    else
      merged.push_back(e);
  }
  if (auto map = make(std::move(merged), meterEvents_, firstBarNumber_)) return *map;
  return scaled(warp.ratio);
}

}  // namespace tavrin
