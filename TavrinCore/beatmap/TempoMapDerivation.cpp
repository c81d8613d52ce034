#include "TavrinCore/beatmap/TempoMapDerivation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "TavrinCore/beatmap/Texts.h"

namespace tavrin {

namespace {

namespace T = texts::beatmap;
using Failure = TempoMapDerivation::Failure;

double round4(double x) {
  return std::round(x * 10000.0) / 10000.0;
}

void requireRange(double bpm) {
  if (!(bpm >= TempoMap::minBPM && bpm <= TempoMap::maxBPM)) throw Failure::tempoOutOfRange(bpm);
}

struct Bar {
  double seconds = 0;
  int64_t beats = 0;
};

void addMeter(std::vector<MeterEvent>& list, int64_t bar, Meter meter) {
  if (!list.empty() && list.back().meter == meter) return;
  if (!list.empty() && list.back().barIndex == bar) {
    list.pop_back();
    if (!list.empty() && list.back().meter == meter) return;
  }
  list.push_back({bar, meter});
}

TempoMap build(std::vector<TempoEvent> tempo, std::vector<MeterEvent> meter, int64_t firstBar) {
  try {
    return TempoMap(std::move(tempo), std::move(meter), firstBar);
  } catch (const TempoMap::ValidationError& e) {
    throw Failure::invalid(e.message());
  }
}

// The time one bar of barTicks lasts when its first rampTicks ramp linearly
// from `from` to `to` and the rest runs at `to`.
double barSeconds(double from, double to, double rampTicks, double barTicks) {
  const double ramp = std::abs(to - from) < 1e-9
                          ? rampTicks * 60.0 / (from * 960.0)
                          : 60.0 / ((to - from) * 960.0 / rampTicks) * std::log(to / from);
  return ramp + (barTicks - rampTicks) * 60.0 / (to * 960.0);
}

}  // namespace

TempoMapDerivation::Failure::Failure(Kind kind, double bpm, const std::string& text)
    : Error(text), kind_(kind), bpm_(bpm) {}

Failure Failure::tempoOutOfRange(double bpm) {
  return Failure(Kind::tempoOutOfRange, bpm, fmt::format(fmt::runtime(T::kTempoOutOfRange), bpm));
}

Failure Failure::invalid(const std::string& text) {
  return Failure(Kind::invalid, 0, text);
}

Failure Failure::tooFewBeats() {
  return Failure(Kind::tooFewBeats, 0, T::kTooFewBeats);
}

TempoMap TempoMapDerivation::map(const BeatMap& m) {
  const std::vector<int64_t> downs = m.downbeatIndices();
  const auto count = static_cast<int64_t>(m.beats.size());
  if (count < 2 || downs.empty() || downs.front() >= count) throw Failure::tooFewBeats();
  auto t = [&](int64_t i) { return m.beats[static_cast<size_t>(i)].seconds; };
  for (const auto& b : m.beats)
    if (!std::isfinite(b.seconds)) throw Failure::invalid(T::kNotInOrder);
  const int64_t B = std::max<int64_t>(m.beatsPerBar, 1);
  // A bar number far outside what a tempo map holds is refused by its
  // validation; clamped first so that subtracting the lead cannot overflow.
  const int64_t firstBar = std::clamp<int64_t>(m.firstBar, -(int64_t{1} << 50), int64_t{1} << 50);
  const int64_t N = m.meter.numerator;
  const int64_t D = m.meter.denominator;
  // A meter that no tempo map could hold never reaches the arithmetic below.
  if (!m.meter.isValid())
    throw Failure::invalid(TempoMap::ValidationError::invalidMeter(0, m.meter).message());
  const int64_t Q = 3840 / D;
  const int64_t beatTicks = Q * N / B;  // T
  const int64_t U = std::max<int64_t>(N / B, 1);
  if (beatTicks < 1)
    throw Failure::invalid(TempoMap::ValidationError::invalidMeter(0, m.meter).message());
  const auto T = static_cast<double>(beatTicks);

  const int64_t d0 = downs.front();
  std::vector<Bar> bars;
  for (size_t k = 0; k + 1 < downs.size(); ++k)
    bars.push_back({t(downs[k + 1]) - t(downs[k]), downs[k + 1] - downs[k]});
  double P = 0;
  if (!bars.empty())
    P = bars.front().seconds / static_cast<double>(bars.front().beats);
  else
    P = d0 + 1 < count ? t(d0 + 1) - t(d0) : t(d0) - t(d0 - 1);
  if (!(P > 0)) throw Failure::invalid(T::kNotInOrder);
  for (const Bar& bar : bars)
    if (!(bar.seconds > 0) || bar.beats < 1) throw Failure::invalid(T::kNotInOrder);
  if (bars.empty()) bars.push_back({P * static_cast<double>(B), B});

  const Meter full{N, D};
  const double L0 = t(d0);
  if (m.isOnGrid() && m.gridBPM) {
    const double G = *m.gridBPM;
    const double beat = 60.0 / G;
    const auto n = static_cast<int64_t>(std::clamp(std::round(L0 / beat), 0.0, 1e12));
    if (std::abs(L0 - static_cast<double>(n) * beat) <= leadOnGridSeconds) {
      const double bpm = round4(T / 960.0 * G);
      requireRange(bpm);
      const int64_t q = n / B;
      const int64_t r = n - q * B;
      std::vector<MeterEvent> meters;
      if (r >= 1) {
        meters.push_back({0, Meter{r * U, D}});
        meters.push_back({1, full});
      } else {
        meters.push_back({0, full});
      }
      TempoEvent only;
      only.tick = 0;
      only.bpm = bpm;
      return build({only}, meters, firstBar - q - (r >= 1 ? 1 : 0));
    }
  }

  std::vector<TempoEvent> events;
  std::vector<MeterEvent> meters;
  int64_t leadBars = 0;
  int64_t leadTicks = 0;
  if (L0 < noLeadBeats * P) {
    bars.front().seconds += L0;  // bar one stretches back to time 0
  } else {
    const auto mBeats = static_cast<int64_t>(std::min(std::round(L0 / P), 1e12));
    const int64_t k = std::max<int64_t>(mBeats, 1);
    leadTicks = k * beatTicks;
    double V = (static_cast<double>(leadTicks) / 960.0 * 60.0) / L0;
    int64_t divisor = 1;
    if (mBeats > 1) {
      requireRange(V);
    } else {
      const double F =
          (static_cast<double>(bars.front().beats) * T / 960.0 * 60.0) / bars.front().seconds;
      if (beatTicks % 2 == 0 && std::abs(std::log2(V * 0.5 / F)) < std::abs(std::log2(V / F)))
        divisor = 2;
      if (beatTicks % 4 == 0 && std::abs(std::log2(V * 0.25 / F)) <
                                    std::abs(std::log2(V / static_cast<double>(divisor) / F)))
        divisor = 4;
      V /= static_cast<double>(divisor);
      requireRange(V);
    }
    TempoEvent lead;
    lead.tick = 0;
    lead.bpm = round4(V);
    events.push_back(lead);
    if (divisor == 1) {
      const int64_t q = k / B;
      const int64_t r = k - q * B;
      if (r != 0) addMeter(meters, 0, Meter{r * U, D});
      if (B <= k) addMeter(meters, r != 0 ? 1 : 0, full);
      leadBars = q + (r != 0 ? 1 : 0);
    } else {
      addMeter(meters, 0, Meter{U, D * divisor});
      leadBars = 1;
      leadTicks = beatTicks / divisor;
    }
  }

  for (size_t j = 0; j < bars.size(); ++j) {
    const int64_t numerator = bars[j].beats == B ? N : bars[j].beats * U;
    addMeter(meters, leadBars + static_cast<int64_t>(j), Meter{numerator, D});
  }
  if (meters.empty() || meters.front().barIndex != 0) meters.insert(meters.begin(), {0, full});

  std::vector<int64_t> starts(bars.size());
  int64_t tick = leadTicks;
  for (size_t j = 0; j < bars.size(); ++j) {
    starts[j] = tick;
    tick += bars[j].beats * beatTicks;
  }

  struct Run {
    size_t first = 0;
    size_t length = 0;
    double mean = 0;
  };
  std::vector<Run> runs;
  for (size_t k = 0; k < bars.size();) {
    const double R = static_cast<double>(bars[k].beats) * T / 960.0 * 60.0;
    size_t length = 1;
    double mean = bars[k].seconds;
    while (k + length < bars.size() && bars[k + length].beats == bars[k].beats) {
      const size_t n = length + 1;
      double total = 0;
      for (size_t i = 0; i < n; ++i) total += bars[k + i].seconds;
      const double trial = total / static_cast<double>(n);
      bool steady = true;
      double accumulated = 0;
      for (size_t i = 0; i < n && steady; ++i) {
        const double s = bars[k + i].seconds;
        accumulated += s;
        if (std::abs(R / s - R / trial) > collapseBPM) steady = false;
        if (std::abs(accumulated - static_cast<double>(i + 1) * trial) > collapseToleranceSeconds)
          steady = false;
      }
      if (!steady) break;
      length = n;
      mean = trial;
    }
    runs.push_back({k, length, mean});
    k += length;
  }

  double W = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    const Run& run = runs[r];
    const Bar& bar = bars[run.first];
    const double R = static_cast<double>(bar.beats) * T / 960.0 * 60.0;
    const double A = round4(R / run.mean);
    requireRange(A);
    bool step = r == 0;
    if (!step) {
      const bool bothLong = run.length >= 2 && runs[r - 1].length >= 2;
      if (bothLong || std::abs(A - W) < rampThresholdBPM || !(std::abs(A - W) <= rampShare * W))
        step = true;
    }
    const int64_t start = starts[run.first];
    if (step) {
      TempoEvent e;
      e.tick = start;
      e.bpm = A;
      events.push_back(e);
      W = A;
      continue;
    }
    const double barTicks = static_cast<double>(bar.beats) * T;
    double lo = 1.0, hi = 999.0;
    for (int i = 0; i < 80; ++i) {
      const double mid = (lo + hi) / 2;
      if (run.mean < barSeconds(W, mid, T, barTicks))
        lo = mid;
      else
        hi = mid;
    }
    const double E = round4((lo + hi) / 2);
    requireRange(E);
    TempoEvent ramp;
    ramp.tick = start;
    ramp.bpm = W;
    ramp.endBPM = E;
    ramp.rampTicks = beatTicks;
    events.push_back(ramp);
    if (run.length == 1) {
      W = E;
    } else {
      TempoEvent e;
      e.tick = starts[run.first + 1];
      e.bpm = A;
      events.push_back(e);
      W = A;
    }
  }

  std::vector<TempoEvent> kept;
  for (const TempoEvent& e : events) {
    if (!kept.empty() && kept.back().tick == e.tick) kept.pop_back();
    if (!kept.empty() && !e.endBPM) {
      const TempoEvent& before = kept.back();
      const double last = before.endBPM ? *before.endBPM : before.bpm;
      if (std::abs(e.bpm - last) < 1e-9) continue;
    }
    kept.push_back(e);
  }
  return build(kept, meters, firstBar - leadBars);
}

std::optional<TempoMapDerivation::LeadIn> TempoMapDerivation::leadIn(const BeatMap& m) {
  const std::vector<int64_t> downs = m.downbeatIndices();
  const auto count = static_cast<int64_t>(m.beats.size());
  if (count < 2 || downs.empty() || downs.front() >= count) return std::nullopt;
  auto t = [&](int64_t i) { return m.beats[static_cast<size_t>(i)].seconds; };
  const int64_t d0 = downs.front();
  double P = 0;
  if (m.isOnGrid() && m.gridBPM)
    P = 60.0 / *m.gridBPM;
  else if (downs.size() >= 2)
    P = (t(downs[1]) - t(d0)) / static_cast<double>(downs[1] - d0);
  else
    P = d0 + 1 < count ? t(d0 + 1) - t(d0) : t(d0) - t(d0 - 1);
  if (!(P > 0) || !std::isfinite(P)) return LeadIn{0, false};
  const double n = std::max(std::round(t(d0) / P), 0.0);
  const auto beats = static_cast<int64_t>(std::min(n, 1e15));
  return LeadIn{beats, std::abs(t(d0) - n * P) <= leadOnGridSeconds};
}

}  // namespace tavrin
