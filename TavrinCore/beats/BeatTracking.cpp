#include "TavrinCore/beats/BeatTracking.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "TavrinCore/beats/BeatConstants.h"

namespace tavrin::BeatAnalysis {

namespace {

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();

int64_t roundHalfAway(double x) {
  return static_cast<int64_t>(std::round(x));
}

}  // namespace

std::vector<int64_t> trackBeats(const std::vector<float>& c, double period,
                                const std::optional<std::vector<double>>& periodCurve) {
  const auto n = static_cast<int64_t>(c.size());
  if (n < 5 || !(period >= 2) || !std::isfinite(period)) return {};
  const bool local = periodCurve && static_cast<int64_t>(periodCurve->size()) == n;
  auto p = [&](int64_t i) { return local ? (*periodCurve)[static_cast<size_t>(i)] : period; };

  double mean = 0;
  for (const float v : c) mean += v;
  mean /= static_cast<double>(n);
  double variance = 0;
  for (const float v : c) variance += (v - mean) * (v - mean);
  const double sigma = std::sqrt(variance / static_cast<double>(n));
  const auto scale = static_cast<float>(1.0 / std::max(sigma, 1e-9));
  std::vector<float> o(c.size());
  for (size_t i = 0; i < c.size(); ++i) o[i] = c[i] * scale;

  const int64_t q = roundHalfAway(period);
  std::vector<float> g(static_cast<size_t>(2 * q + 1));
  for (int64_t k = 0; k <= 2 * q; ++k) {
    const double z = static_cast<double>(k - q) * 32.0 / period;
    g[static_cast<size_t>(k)] = static_cast<float>(std::exp(-0.5 * z * z));
  }
  std::vector<float> ls(c.size());
  float largest = 0;
  for (int64_t i = 0; i < n; ++i) {
    float sum = 0;
    for (int64_t j = std::max<int64_t>(i - q, 0); j <= std::min(i + q, n - 1); ++j)
      sum += o[static_cast<size_t>(j)] * g[static_cast<size_t>(j - i + q)];
    ls[static_cast<size_t>(i)] = sum;
    largest = i == 0 ? sum : std::max(largest, sum);
  }
  const float threshold = 0.01f * largest;

  // ln k for every predecessor distance, so that each frame takes one
  // logarithm of its period instead of one per candidate.
  double longest = period;
  if (local)
    for (const double v : *periodCurve) longest = std::max(longest, v);
  std::vector<double> logs(static_cast<size_t>(std::max<int64_t>(roundHalfAway(2 * longest), 1)) +
                           2);
  for (size_t k = 1; k < logs.size(); ++k) logs[k] = std::log(static_cast<double>(k));

  std::vector<double> cum(c.size(), kMinusInfinity);
  std::vector<int64_t> back(c.size(), -1);
  bool starting = true;
  for (int64_t i = 0; i < n; ++i) {
    const double pi = p(i);
    int64_t lo = roundHalfAway(0.5 * pi);
    const int64_t hi = roundHalfAway(2 * pi);
    bool hasPredecessor = true;
    if (lo < 1) {
      lo = 1;
      if (hi < 1) hasPredecessor = false;
    }
    if (hi < lo) hasPredecessor = false;
    double best = kMinusInfinity;
    int64_t bestJ = -1;
    if (hasPredecessor) {
      const double logPeriod = std::log(pi);
      for (int64_t k = lo; k <= hi; ++k) {
        const int64_t j = i - k;
        const double penalty = static_cast<size_t>(k) < logs.size()
                                   ? logs[static_cast<size_t>(k)] - logPeriod
                                   : std::log(static_cast<double>(k) / pi);
        double candidate = -tightness * penalty * penalty;
        if (j >= 0) candidate += cum[static_cast<size_t>(j)];
        if (k == lo || candidate > best) {
          best = candidate;
          bestJ = j;
        }
      }
    }
    cum[static_cast<size_t>(i)] =
        hasPredecessor ? best + static_cast<double>(ls[static_cast<size_t>(i)]) : kMinusInfinity;
    if (starting && ls[static_cast<size_t>(i)] >= threshold) starting = false;
    back[static_cast<size_t>(i)] = !starting && bestJ >= 0 ? bestJ : -1;
  }

  std::vector<int64_t> peaks;
  for (int64_t i = 0; i < n; ++i) {
    const double before = i > 0 ? cum[static_cast<size_t>(i - 1)] : kMinusInfinity;
    const double after = i + 1 < n ? cum[static_cast<size_t>(i + 1)] : kMinusInfinity;
    const double here = cum[static_cast<size_t>(i)];
    if (before < here && after <= here) peaks.push_back(i);
  }
  if (peaks.empty()) return {};
  std::vector<double> peakScores;
  for (const int64_t i : peaks) peakScores.push_back(cum[static_cast<size_t>(i)]);
  std::sort(peakScores.begin(), peakScores.end());
  const double med = peakScores[peakScores.size() / 2];
  int64_t last = peaks.back();
  bool found = false;
  for (auto it = peaks.rbegin(); it != peaks.rend(); ++it) {
    if (2 * cum[static_cast<size_t>(*it)] > med) {
      last = *it;
      found = true;
      break;
    }
  }
  if (!found) last = peaks.back();

  std::vector<int64_t> beats = {last};
  int64_t b = last;
  while (back[static_cast<size_t>(b)] >= 0 && back[static_cast<size_t>(b)] < b) {
    b = back[static_cast<size_t>(b)];
    beats.push_back(b);
  }
  std::reverse(beats.begin(), beats.end());
  if (beats.size() < 3) return beats;

  const size_t count = beats.size();
  std::vector<double> sm(count);
  double sumSquares = 0;
  for (size_t k = 0; k < count; ++k) {
    const double v = ls[static_cast<size_t>(beats[k])];
    const double prev = k > 0 ? ls[static_cast<size_t>(beats[k - 1])] : 0.0;
    const double next = k + 1 < count ? ls[static_cast<size_t>(beats[k + 1])] : 0.0;
    sm[k] = 0.5 * prev + v + 0.5 * next;
    sumSquares += sm[k] * sm[k];
  }
  const double theta = 0.5 * std::sqrt(sumSquares / static_cast<double>(count));
  size_t first = count, lastKept = 0;
  for (size_t k = 0; k < count; ++k) {
    if (sm[k] >= theta) {
      first = std::min(first, k);
      lastKept = k;
    }
  }
  if (first == count) return beats;
  return {beats.begin() + static_cast<std::ptrdiff_t>(first),
          beats.begin() + static_cast<std::ptrdiff_t>(lastKept) + 1};
}

double refine(int64_t frame, const std::vector<float>& energy, const std::vector<double>& prefix,
              double periodSeconds) {
  const double t = static_cast<double>(frame) / framesPerSecond;
  const auto m = static_cast<int64_t>(energy.size());
  if (m == 0 || static_cast<int64_t>(prefix.size()) != m + 1) return t;
  const int64_t c = roundHalfAway(t * blocksPerSecond);
  const int64_t reach =
      roundHalfAway(std::min(periodSeconds / 5, refineMaxSeconds) * blocksPerSecond);
  const double eps = std::max(prefix.back() / static_cast<double>(m) * 0.0001, 1e-12);
  const int64_t from = std::max<int64_t>(c - reach, 0);
  const int64_t to = std::min(c + reach, m - refineAfterBlocks);
  double bestRatio = 0.6931471805599453;  // ln 2: the rise must at least double the energy
  int64_t chosen = -1;
  for (int64_t b = from; b <= to; ++b) {
    const auto at = [&](int64_t i) { return prefix[static_cast<size_t>(i)]; };
    const double after =
        (at(b + refineAfterBlocks) - at(b)) / static_cast<double>(refineAfterBlocks);
    const double before = (at(b) - at(std::max(b, refineBeforeBlocks) - refineBeforeBlocks)) /
                          static_cast<double>(refineBeforeBlocks);
    const double ratio = std::log((eps + after) / (eps + before));
    if (ratio > bestRatio) {
      bestRatio = ratio;
      chosen = b;
    }
  }
  if (chosen < 0) return t;
  return (static_cast<double>(chosen) + 0.5) / blocksPerSecond;
}

std::vector<BeatRange> beatRuns(const std::vector<int64_t>& b) {
  const auto n = static_cast<int64_t>(b.size());
  if (n < 3) return {{0, n}};
  std::vector<double> d;
  for (int64_t i = 0; i + 1 < n; ++i)
    d.push_back(static_cast<double>(b[static_cast<size_t>(i + 1)] - b[static_cast<size_t>(i)]));
  std::vector<double> sorted = d;
  std::sort(sorted.begin(), sorted.end());
  const double med = sorted[static_cast<size_t>((n - 1) / 2)];
  std::vector<BeatRange> runs;
  int64_t start = 0;
  for (int64_t i = 0; i + 1 < n; ++i) {
    if (std::abs(d[static_cast<size_t>(i)] - med) > 0.25 * med) {
      runs.push_back({start, i + 1});
      start = i + 1;
    }
  }
  runs.push_back({start, n});
  return runs;
}

float curvePeakFrame(const std::vector<float>& curve, int64_t k) {
  const auto count = static_cast<int64_t>(curve.size());
  if (count == 0) return 0;
  const int64_t lo = std::max<int64_t>(k - 1, 0);
  const int64_t hi = std::min(k + 1, count - 1);
  if (hi < lo) return 0;
  float peak = curve[static_cast<size_t>(lo)];
  for (int64_t i = lo + 1; i <= hi; ++i) peak = std::max(peak, curve[static_cast<size_t>(i)]);
  return peak;
}

double curvePeak(const std::vector<float>& curve, double seconds) {
  const double at = seconds * framesPerSecond;
  if (!std::isfinite(at)) return 0;
  return curvePeakFrame(curve, roundHalfAway(std::clamp(at, -1e15, 1e15)));
}

double bandMean(const std::vector<float>& band, double t) {
  const auto m = static_cast<int64_t>(band.size());
  if (m == 0 || !std::isfinite(t)) return 0;
  t = std::clamp(t, -1e12, 1e12);
  const int64_t a = std::max<int64_t>(static_cast<int64_t>(std::ceil(t * framesPerSecond)), 0);
  const int64_t z = std::min<int64_t>(
      m - 1, static_cast<int64_t>(std::floor((t + kickWindowSeconds) * framesPerSecond)));
  if (z < a) {
    const int64_t k = std::clamp<int64_t>(roundHalfAway(t * framesPerSecond), 0, m - 1);
    return band[static_cast<size_t>(k)];
  }
  double sum = 0;
  for (int64_t i = a; i <= z; ++i) sum += band[static_cast<size_t>(i)];
  return sum / static_cast<double>(z - a + 1);
}

bool hasKick(const Features& f, const std::vector<int64_t>& beats) {
  if (f.power.empty() || f.lowPower.size() != f.power.size() ||
      f.highPower.size() != f.power.size())
    return false;
  double low = 0, full = 0;
  for (const int64_t frame : beats) {
    const double t = static_cast<double>(frame) / framesPerSecond;
    low += bandMean(f.lowPower, t);
    full += bandMean(f.power, t);
  }
  if (!(full > 0)) return false;
  return low >= kickRelevance * full;
}

std::vector<int64_t> correctHalfBeats(const std::vector<int64_t>& b, const Features& f,
                                      const std::vector<float>& lowCurve, double period,
                                      bool kick) {
  const auto n = static_cast<int64_t>(b.size());
  if (n < 2) return b;
  auto v = [&](int64_t frame) -> float {
    if (kick)
      return static_cast<float>(bandMean(f.lowPower, static_cast<double>(frame) / framesPerSecond));
    return curvePeakFrame(lowCurve, frame);
  };
  const auto at = [&](int64_t i) { return b[static_cast<size_t>(i)]; };
  std::vector<int64_t> mid(static_cast<size_t>(n));
  for (int64_t i = 0; i + 1 < n; ++i) mid[static_cast<size_t>(i)] = (at(i) + at(i + 1)) / 2;
  mid[static_cast<size_t>(n - 1)] = at(n - 1) + (at(n - 1) - at(n - 2)) / 2;
  std::vector<float> on(static_cast<size_t>(n)), off(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    on[static_cast<size_t>(i)] = v(at(i));
    off[static_cast<size_t>(i)] = v(mid[static_cast<size_t>(i)]);
  }
  std::vector<float> onSum(static_cast<size_t>(n + 1), 0.0f),
      offSum(static_cast<size_t>(n + 1), 0.0f);
  for (int64_t i = 0; i < n; ++i) {
    onSum[static_cast<size_t>(i + 1)] = onSum[static_cast<size_t>(i)] + on[static_cast<size_t>(i)];
    offSum[static_cast<size_t>(i + 1)] =
        offSum[static_cast<size_t>(i)] + off[static_cast<size_t>(i)];
  }
  std::vector<bool> flag(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    const auto lo = static_cast<size_t>(std::max<int64_t>(i - 8, 0));
    const auto hi = static_cast<size_t>(std::min<int64_t>(i + 9, n));
    flag[static_cast<size_t>(i)] =
        halfBeatRatio * (onSum[hi] - onSum[lo]) < offSum[hi] - offSum[lo];
  }
  const int64_t shortest = std::min(n, minRunBeats);
  for (int64_t i = 0; i < n;) {
    if (!flag[static_cast<size_t>(i)]) {
      ++i;
      continue;
    }
    int64_t j = i;
    while (j < n && flag[static_cast<size_t>(j)]) ++j;
    if (j - i < shortest)
      for (int64_t k = i; k < j; ++k) flag[static_cast<size_t>(k)] = false;
    i = j;
  }
  const int64_t half = roundHalfAway(period * 0.5);
  std::vector<int64_t> out;
  for (int64_t i = 0; i < n; ++i) {
    const auto si = static_cast<size_t>(i);
    if (!flag[si]) {
      out.push_back(at(i));
      continue;
    }
    if (i == 0 || !flag[si - 1]) {
      const int64_t gap = i + 1 < n ? mid[si + 1] - mid[si] : 2 * half;
      const int64_t cand = mid[si] - gap;
      const bool fits = out.empty() ? cand >= 0 : cand >= out.back() + half;
      if (fits && v(cand) >= 0.5f * off[si]) out.push_back(cand);
    }
    if (i == n - 1 && i > 0 && v(mid[si]) < 0.5f * off[static_cast<size_t>(n - 2)]) continue;
    out.push_back(mid[si]);
  }
  int64_t med = 2 * half;
  if (out.size() >= 2) {
    std::vector<int64_t> gaps;
    for (size_t i = 0; i + 1 < out.size(); ++i) gaps.push_back(out[i + 1] - out[i]);
    std::sort(gaps.begin(), gaps.end());
    med = gaps[gaps.size() / 2];
  }
  std::vector<int64_t> result;
  for (const int64_t x : out) {
    if (!result.empty()) {
      const int64_t d = x - result.back();
      if (static_cast<double>(d) <= 0.5 * static_cast<double>(med)) continue;
      if (static_cast<double>(d) >= 1.75 * static_cast<double>(med))
        result.push_back(result.back() + d / 2);
    }
    result.push_back(x);
  }
  return result;
}

}  // namespace tavrin::BeatAnalysis
