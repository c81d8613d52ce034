#include "TavrinCore/beats/TempoEstimation.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/beats/BeatConstants.h"

namespace tavrin::BeatAnalysis {

namespace {

double readAt(const std::vector<double>& r, double lag) {
  const auto i = static_cast<size_t>(lag);
  const double f = lag - static_cast<double>(i);
  const double next = i + 1 < r.size() ? r[i + 1] : 0.0;
  return (1 - f) * r[i] + f * next;
}

double comb(const std::vector<double>& r, double lag, int teeth) {
  const auto m = static_cast<int64_t>(r.size());
  double sum = 0;
  for (int k = 1; k <= teeth; ++k) {
    const double at = k * lag;
    if (static_cast<int64_t>(at) + 1 >= m) return sum;
    sum += readAt(r, at) / k;
  }
  return sum;
}

// The vertex of the parabola through three scores, as an offset from the
// middle one in −0.5 … 0.5; 0 when the scores do not bend down.
double parabolaOffset(double y0, double y1, double y2) {
  const double d = y0 - 2 * y1 + y2;
  if (!(d < 0)) return 0;
  return std::clamp(0.5 * (y0 - y2) / d, -0.5, 0.5);
}

// A float dot product in eight running lanes, so that the compiler can keep
// them in one vector register (the costliest loop of the detection).
float dot(const float* a, const float* b, int64_t count) {
  float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int64_t i = 0;
  for (; i + 8 <= count; i += 8)
    for (int l = 0; l < 8; ++l) lanes[l] += a[i + l] * b[i + l];
  float sum = ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) +
              ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
  for (; i < count; ++i) sum += a[i] * b[i];
  return sum;
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

std::vector<float> prepared(const std::vector<float>& x) {
  const auto n = static_cast<int64_t>(x.size());
  std::vector<float> out(x.size());
  if (n == 0) return out;
  std::vector<double> sums(x.size() + 1, 0.0);
  for (size_t i = 0; i < x.size(); ++i) sums[i + 1] = sums[i] + x[i];
  for (int64_t i = 0; i < n; ++i) {
    const int64_t lo = std::max<int64_t>(0, i - localMeanFrames);
    const int64_t hi = std::min<int64_t>(n, i + localMeanFrames + 1);
    const double mean = (sums[static_cast<size_t>(hi)] - sums[static_cast<size_t>(lo)]) /
                        static_cast<double>(hi - lo);
    const float v = x[static_cast<size_t>(i)] - static_cast<float>(mean);
    out[static_cast<size_t>(i)] = v < 0 ? 0.0f : v;
  }
  return out;
}

std::vector<double> autocorrelation(const float* x, int64_t n, int64_t maxLag) {
  std::vector<double> r(static_cast<size_t>(std::max<int64_t>(maxLag, 0) + 1), 0.0);
  if (n < 2) return r;
  const int64_t top = std::min(n - 1, maxLag);
  for (int64_t lag = 0; lag <= top; ++lag) {
    const int64_t count = n - lag;
    r[static_cast<size_t>(lag)] =
        static_cast<double>(dot(x, x + lag, count)) / static_cast<double>(count);
  }
  return r;
}

std::vector<double> autocorrelation(const std::vector<float>& x, int64_t maxLag) {
  return autocorrelation(x.data(), static_cast<int64_t>(x.size()), maxLag);
}

double combScore(const std::vector<double>& r, double lag) {
  return comb(r, lag, static_cast<int>(combTeeth));
}

double shortCombScore(const std::vector<double>& r, double lag) {
  return comb(r, lag, 2);
}

double tempoPrior(double bpm) {
  const double octaves = std::log2(bpm / priorBPM) / priorOctaves;
  return std::exp(-0.5 * octaves * octaves);
}

std::optional<TempoEstimate> estimateTempo(const std::vector<float>& c) {
  if (static_cast<int64_t>(c.size()) < minTempoFrames) return std::nullopt;
  const std::vector<double> r = autocorrelation(c, 700);
  std::vector<double> s(175, 0.0);
  for (int64_t l = 16; l <= 174; ++l)
    s[static_cast<size_t>(l)] =
        tempoPrior(framesPerMinute / static_cast<double>(l)) * combScore(r, static_cast<double>(l));
  auto bestIn = [&](int64_t from, int64_t to) {
    int64_t best = from;
    for (int64_t l = from + 1; l <= to; ++l)
      if (s[static_cast<size_t>(l)] > s[static_cast<size_t>(best)]) best = l;
    return best;
  };
  int64_t best = bestIn(17, 173);
  if (!(s[static_cast<size_t>(best)] > 0)) return std::nullopt;
  while (best >= 34) {
    const auto h = static_cast<int64_t>(std::round(static_cast<double>(best) * 0.5));
    const int64_t cand = bestIn(std::max<int64_t>(h - 1, 17), h + 1);
    if (s[static_cast<size_t>(cand)] >= fundamentalShare * s[static_cast<size_t>(best)])
      best = cand;
    else
      break;
  }
  double lag = static_cast<double>(best);
  if (best >= 18 && best <= 172)
    lag += parabolaOffset(s[static_cast<size_t>(best - 1)], s[static_cast<size_t>(best)],
                          s[static_cast<size_t>(best + 1)]);
  const double score = combScore(r, lag) * tempoPrior(framesPerMinute / lag);

  TempoEstimate est;
  est.bpm = framesPerMinute / lag;
  est.periodFrames = lag;
  const double up = framesPerMinute / (lag / 2);
  if (up >= minBPM && up <= maxBPM && score > 0)
    est.alternatives.push_back({up, tempoPrior(up) * combScore(r, lag / 2) / score});
  const double down = framesPerMinute / (2 * lag);
  if (down >= minBPM && down <= maxBPM && score > 0)
    est.alternatives.push_back({down, tempoPrior(down) * combScore(r, 2 * lag) / score});
  std::stable_sort(est.alternatives.begin(), est.alternatives.end(),
                   [](const auto& a, const auto& b) { return a.share > b.share; });
  return est;
}

std::vector<PeriodWindow> periodWindows(const std::vector<float>& c, double global) {
  const auto n = static_cast<int64_t>(c.size());
  std::vector<PeriodWindow> windows;
  if (n <= localTempoFrames || !(global >= 2) || !std::isfinite(global)) return windows;
  const int64_t lo =
      std::max<int64_t>(static_cast<int64_t>(std::floor(global / localTempoReach)), 2);
  const auto hi = static_cast<int64_t>(std::ceil(global * localTempoReach));
  const int64_t maxLag = std::min<int64_t>(2 * (hi + 2), localTempoFrames - 1);
  for (int64_t start = 0; start + localTempoFrames <= n; start += localTempoStepFrames) {
    const float* x = c.data() + start;
    const std::vector<double> r = autocorrelation(x, localTempoFrames, maxLag);
    double bestScore = 0;
    int64_t best = -1;
    for (int64_t l = lo; l <= hi; ++l) {
      const double score = shortCombScore(r, static_cast<double>(l));
      if (score > bestScore) {
        bestScore = score;
        best = l;
      }
    }
    double period = global;
    if (lo < best && best < hi) {
      period = static_cast<double>(best) +
               parabolaOffset(shortCombScore(r, static_cast<double>(best - 1)),
                              shortCombScore(r, static_cast<double>(best)),
                              shortCombScore(r, static_cast<double>(best + 1)));
    } else if (best > 0) {
      period = static_cast<double>(best);
    }
    if (!(bestScore > 0)) period = global;
    double energy = 0;
    for (int64_t i = 0; i < localTempoFrames; ++i) energy += x[i];
    windows.push_back({start + localTempoCentre, period, bestScore, energy});
  }
  std::vector<double> raw;
  raw.reserve(windows.size());
  for (const auto& w : windows) raw.push_back(w.period);
  const auto count = static_cast<int64_t>(windows.size());
  for (int64_t i = 0; i < count; ++i) {
    std::vector<double> around;
    for (int64_t j = std::max<int64_t>(i - 2, 0); j <= std::min(i + 2, count - 1); ++j)
      around.push_back(raw[static_cast<size_t>(j)]);
    windows[static_cast<size_t>(i)].period = medianOf(around);
  }
  return windows;
}

std::vector<double> periodCurve(const std::vector<PeriodWindow>& windows, int64_t count,
                                double global) {
  std::vector<double> out(static_cast<size_t>(std::max<int64_t>(count, 0)), global);
  if (windows.empty()) return out;
  size_t j = 0;
  for (int64_t f = 0; f < count; ++f) {
    double p = 0;
    if (f <= windows.front().centre) {
      p = windows.front().period;
    } else if (f >= windows.back().centre) {
      p = windows.back().period;
    } else {
      while (j + 1 < windows.size() && !(windows[j].centre < f && f <= windows[j + 1].centre)) ++j;
      const auto& a = windows[j];
      const auto& b = windows[j + 1];
      const double t = static_cast<double>(f - a.centre) / static_cast<double>(b.centre - a.centre);
      p = (1 - t) * a.period + t * b.period;
    }
    out[static_cast<size_t>(f)] = p;
  }
  return out;
}

std::vector<double> localPeriods(const std::vector<float>& curve, double global) {
  return periodCurve(periodWindows(curve, global), static_cast<int64_t>(curve.size()), global);
}

bool isSteady(const std::vector<PeriodWindow>& windows) {
  if (windows.size() < 4) return false;
  std::vector<double> energies;
  for (const auto& w : windows) energies.push_back(w.energy);
  std::sort(energies.begin(), energies.end());
  const double e90 = energies[static_cast<size_t>(static_cast<double>(energies.size() - 1) * 0.9)];
  std::vector<double> kept;
  for (const auto& w : windows)
    if (w.energy >= 0.2 * e90 && w.score > 0) kept.push_back(w.period);
  if (kept.size() < 4) return false;
  const double m = medianOf(kept);
  static constexpr double ratios[] = {1.0, 2.0, 0.5, 4.0 / 3.0, 0.75, 1.5, 2.0 / 3.0};
  size_t agreeing = 0;
  for (const double p : kept) {
    for (const double q : ratios) {
      if (std::abs(p * q - m) <= steadyTolerance * m) {
        ++agreeing;
        break;
      }
    }
  }
  return static_cast<double>(agreeing) >= steadyShare * static_cast<double>(kept.size());
}

}  // namespace tavrin::BeatAnalysis
