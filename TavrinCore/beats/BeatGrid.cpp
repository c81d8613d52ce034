#include "TavrinCore/beats/BeatGrid.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "TavrinCore/beats/BeatConstants.h"
#include "TavrinCore/beats/BeatTracking.h"
#include "TavrinCore/beats/DownbeatPhase.h"

namespace tavrin::BeatAnalysis {

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double meanOf(const std::vector<double>& v) {
  if (v.empty()) return 0;
  double sum = 0;
  for (const double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

// Grid lines O + kP from the first to the last time.
std::vector<double> lattice(double offset, double period, double first, double last) {
  std::vector<double> out;
  const double start = std::ceil((first - offset) / period);
  if (!std::isfinite(start)) return out;
  for (double k = start;; k += 1) {
    const double x = offset + k * period;
    if (x > last) break;
    out.push_back(x);
    if (out.size() > 10'000'000) break;
  }
  return out;
}

}  // namespace

std::optional<GridFit> fitGrid(const std::vector<double>& t,
                               const std::optional<std::vector<bool>>& mask, double interval) {
  const size_t n = t.size();
  if (n < 16 || !(interval > 0)) return std::nullopt;
  std::vector<bool> flags = mask && mask->size() == n ? *mask : std::vector<bool>(n, true);

  double bestQ = interval * 0.994;
  double bestStrength = -1;
  for (int j = 0; j <= 600; ++j) {
    const double q = interval * (0.994 + j * 0.012 / 600);
    const double w = 4 * M_PI / q;
    double x = 0, y = 0;
    for (const double ti : t) {
      x += std::cos(w * ti);
      y += std::sin(w * ti);
    }
    const double strength = x * x + y * y;
    if (strength > bestStrength) {
      bestStrength = strength;
      bestQ = q;
    }
  }
  double s = bestQ / 2;
  double o = 0;
  {
    const double w = 2 * M_PI / s;
    double x = 0, y = 0;
    for (const double ti : t) {
      x += std::cos(w * ti);
      y += std::sin(w * ti);
    }
    o = std::atan2(y, x) / w;
  }
  size_t inliers = 0;
  for (const double factor : {0.08, 0.05, 0.03}) {
    const double tolerance = 2 * s * factor;
    double sm = 0, st = 0, smm = 0, stm = 0;
    double count = 0;
    inliers = 0;
    for (size_t i = 0; i < n; ++i) {
      const double d = t[i] - o;
      const double m = std::round(d / s);
      if (std::abs(d - s * m) < tolerance) {
        ++inliers;
        if (flags[i]) {
          sm += m;
          st += t[i];
          smm += m * m;
          stm += t[i] * m;
          count += 1;
        }
      }
    }
    const double det = count * smm - sm * sm;
    if (count < 8 || !(det > 0)) return std::nullopt;
    s = (count * stm - st * sm) / det;
    o = (st - sm * s) / count;
  }
  const double share = static_cast<double>(inliers) / static_cast<double>(n);
  if (share < gridInlierShare || !(s > 0)) return std::nullopt;

  std::vector<double> flagged;
  for (size_t i = 0; i < n; ++i)
    if (flags[i]) flagged.push_back(t[i]);
  if (flagged.size() < static_cast<size_t>(gridBlockBeats)) return GridFit{2 * s, o, share};
  const auto block = static_cast<size_t>(gridBlockBeats);
  for (size_t start = 0; start + block <= flagged.size(); start += block / 2) {
    std::complex<double> z = 0;
    for (size_t i = start; i < start + block; ++i)
      z += std::polar(1.0, 2 * M_PI * (flagged[i] - o) / s);
    const double r = std::abs(z);
    const double phi = std::arg(z);
    if (r / static_cast<double>(block) >= gridBlockAgreement &&
        (s * std::abs(phi) / (2 * M_PI)) / (2 * s) > gridBlockOffset)
      return std::nullopt;
  }
  return GridFit{2 * s, o, share};
}

std::optional<GridResult> gridBeats(const Features& f, const std::vector<float>& curve,
                                    const std::vector<double>& times,
                                    const std::vector<double>& strengths, int64_t beatsPerBar,
                                    double interval) {
  if (times.empty() || strengths.size() != times.size()) return std::nullopt;
  const double floor = 0.3 * median(strengths);
  std::vector<bool> flags;
  for (const double s : strengths) flags.push_back(s >= floor);
  const auto fit = fitGrid(times, flags, interval);
  if (!fit) return std::nullopt;
  double period = fit->period;
  double offset = fit->offset;
  const double first = times.front();
  const double last = times.back();
  const bool powers = f.hasPowers();

  const std::vector<double> grid = lattice(offset, period, first, last);
  const double halfOffset = offset + period / 2;
  const std::vector<double> half = lattice(halfOffset, period, first, last);
  auto means = [&](const std::vector<float>& band, const std::vector<double>& lines) {
    std::vector<double> v;
    for (const double x : lines) v.push_back(bandMean(band, x));
    return v;
  };
  bool decided = false;
  bool onHalf = false;
  if (powers) {
    const double onLow = meanOf(means(f.lowPower, grid));
    const double offLow = meanOf(means(f.lowPower, half));
    std::vector<double> all = means(f.power, grid);
    const std::vector<double> allHalf = means(f.power, half);
    all.insert(all.end(), allHalf.begin(), allHalf.end());
    const double allMean = meanOf(all);
    if (allMean > 0 && kickRelevance * allMean <= (onLow + offLow) / 2) {
      if (latticeContrast * offLow <= onLow) {
        decided = true;
      } else if (latticeContrast * onLow <= offLow) {
        onHalf = true;
        decided = true;
      }
    }
  }
  if (!decided) {
    std::vector<double> on, off;
    for (const double x : grid) on.push_back(curvePeak(curve, x));
    for (const double x : half) off.push_back(curvePeak(curve, x));
    if (meanOf(on) < meanOf(off)) onHalf = true;
  }
  if (onHalf) offset = halfOffset;
  const std::vector<double>& chosen = onHalf ? half : grid;

  double thrLow = std::numeric_limits<double>::infinity();
  if (powers && !chosen.empty()) {
    std::vector<double> lows = means(f.lowPower, chosen);
    std::sort(lows.begin(), lows.end());
    if (kickRelevance * meanOf(means(f.power, chosen)) <= meanOf(lows))
      thrLow = std::max(0.3 * lows[lows.size() / 2], 1e-12);
  }

  const auto count = static_cast<int64_t>(curve.size());
  const double kFrom = std::floor((first - offset) / period) - 64;
  const double kTo = std::ceil((last - offset) / period) + 64;
  if (!std::isfinite(kFrom) || !std::isfinite(kTo) || kTo - kFrom > 1e7) return std::nullopt;
  std::optional<int64_t> firstLine, lastLine;
  for (auto k = static_cast<int64_t>(kFrom); k <= static_cast<int64_t>(kTo); ++k) {
    const double x = offset + static_cast<double>(k) * period;
    if (x < -0.03 || x > f.seconds + 0.03) continue;
    const int64_t a =
        std::max<int64_t>(static_cast<int64_t>(std::round((x - 0.06) * framesPerSecond)), 0);
    const int64_t z = std::min<int64_t>(
        count - 1, static_cast<int64_t>(std::round((x + 0.03) * framesPerSecond)));
    if (z < a) continue;
    float peak = curve[static_cast<size_t>(a)];
    for (int64_t i = a + 1; i <= z; ++i) peak = std::max(peak, curve[static_cast<size_t>(i)]);
    const bool active =
        static_cast<double>(peak) >= floor || (powers && bandMean(f.lowPower, x) >= thrLow);
    if (!active) continue;
    if (!firstLine) firstLine = k;
    lastLine = k;
  }
  if (!firstLine || *lastLine - *firstLine < 8) return std::nullopt;

  const double bpm = 60 / period;
  const double snapped = std::round(2 * bpm) * gridSnapBPM;
  double tempo = bpm;
  if (snapped > 0) {
    const double p2 = 60 / snapped;
    const auto span = static_cast<double>(*lastLine - *firstLine);
    const double o3 = offset + (period - p2) * static_cast<double>(*firstLine + *lastLine) / 2;
    if (std::abs(p2 - period) * span * 0.5 <= gridSnapDriftSeconds) {
      period = p2;
      offset = o3;
      tempo = snapped;
    }
  }

  GridResult result;
  result.tempoBPM = tempo;
  std::vector<double> beatTimes;
  std::vector<double> peaks;
  for (int64_t k = *firstLine; k <= *lastLine; ++k) {
    const double x = offset + static_cast<double>(k) * period;
    beatTimes.push_back(x);
    peaks.push_back(curvePeak(curve, x));
  }
  std::vector<double> sorted = peaks;
  std::sort(sorted.begin(), sorted.end());
  const double norm =
      std::max(sorted[std::min(sorted.size() - 1,
                               static_cast<size_t>(static_cast<double>(sorted.size()) * 0.95))],
               1e-9);
  for (size_t i = 0; i < beatTimes.size(); ++i)
    result.beats.push_back({beatTimes[i], static_cast<float>(std::min(peaks[i] / norm, 1.0))});
  result.phase = barPhase(beatTimes, f, curve, beatsPerBar);
  return result;
}

}  // namespace tavrin::BeatAnalysis
