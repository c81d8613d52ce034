#include "TavrinCore/beats/DownbeatPhase.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "TavrinCore/beats/BeatConstants.h"
#include "TavrinCore/beats/BeatTracking.h"

namespace tavrin::BeatAnalysis {

namespace {

size_t largestFirst(const std::vector<int64_t>& candidates, const std::vector<double>& scores) {
  size_t best = static_cast<size_t>(candidates.front());
  for (const int64_t c : candidates)
    if (scores[static_cast<size_t>(c)] > scores[best]) best = static_cast<size_t>(c);
  return best;
}

double largestOf(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}

}  // namespace

std::vector<double> phaseMeans(const std::vector<double>& values, int64_t b) {
  if (b < 1) return {};
  std::vector<double> sums(static_cast<size_t>(b), 0.0);
  std::vector<int64_t> counts(static_cast<size_t>(b), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    sums[i % static_cast<size_t>(b)] += values[i];
    counts[i % static_cast<size_t>(b)] += 1;
  }
  for (size_t p = 0; p < sums.size(); ++p)
    sums[p] /= static_cast<double>(std::max<int64_t>(counts[p], 1));
  return sums;
}

int64_t barPhase(const std::vector<double>& t, const Features& f, const std::vector<float>& curve,
                 int64_t b) {
  const auto n = static_cast<int64_t>(t.size());
  if (b < 2 || n < b) return 0;
  const bool powers = f.hasPowers();
  std::vector<double> full, onset, lows, highs, pows;
  for (const double x : t) {
    const double peak = curvePeak(curve, x);
    onset.push_back(peak);
    full.push_back(powers ? bandMean(f.power, x) : peak);
    if (powers) {
      lows.push_back(bandMean(f.lowPower, x));
      highs.push_back(bandMean(f.highPower, x));
      pows.push_back(bandMean(f.power, x));
    }
  }
  const std::vector<double> fullPhase = phaseMeans(full, b);
  const std::vector<double> onsetPhase = phaseMeans(onset, b);

  std::optional<int64_t> zero;
  const double spacing = (t.back() - t.front()) / static_cast<double>(n - 1);
  if (spacing > 0) {
    const double k = -t.front() / spacing;
    const double r = std::round(k);
    if (spacing * std::abs(k - r) <= zeroBeatSeconds && std::abs(r) < 1e15) {
      const auto ri = static_cast<int64_t>(r);
      zero = ((ri % b) + b) % b;
    }
  }

  std::vector<int64_t> candidates;
  for (int64_t p = 0; p < b; ++p) candidates.push_back(p);
  std::vector<double> scores = fullPhase;

  if (powers) {
    const std::vector<double> low = phaseMeans(lows, b);
    const std::vector<double> high = phaseMeans(highs, b);
    const std::vector<double> pow = phaseMeans(pows, b);
    double meanPow = 0, meanLow = 0;
    for (int64_t p = 0; p < b; ++p) {
      meanPow += pow[static_cast<size_t>(p)];
      meanLow += low[static_cast<size_t>(p)];
    }
    meanPow /= static_cast<double>(b);
    meanLow /= static_cast<double>(b);
    if (meanPow > 0 && meanLow >= kickRelevance * meanPow) {
      std::vector<double> ratio(static_cast<size_t>(b));
      for (size_t p = 0; p < ratio.size(); ++p) ratio[p] = low[p] / (0.01 * meanPow + high[p]);
      if (b % 2 == 1) {
        const double topRatio = std::max(largestOf(ratio), 1e-12);
        const double topOnset = std::max(largestOf(onsetPhase), 1e-12);
        std::vector<double> score(static_cast<size_t>(b));
        for (size_t p = 0; p < score.size(); ++p)
          score[p] = ratio[p] / topRatio + onsetPhase[p] / topOnset;
        const size_t best = largestFirst(candidates, score);
        if (zero && score[best] <= 1.25 * score[static_cast<size_t>(*zero)]) return *zero;
        return static_cast<int64_t>(best);
      }
      double even = 0, odd = 0;
      for (size_t p = 0; p < ratio.size(); ++p) (p % 2 == 0 ? even : odd) += ratio[p];
      const bool oddWins = odd > even;
      const double larger = oddWins ? odd : even;
      const double smaller = oddWins ? even : odd;
      const bool contrast =
          smaller >= 1e-12 ? larger >= pairContrast * smaller : larger >= pairContrast * 1e-12;
      if (contrast) {
        candidates.clear();
        for (int64_t p = oddWins ? 1 : 0; p < b; p += 2) candidates.push_back(p);
      }
      scores = onsetPhase;
    }
  }

  const size_t best = largestFirst(candidates, scores);
  if (zero && std::find(candidates.begin(), candidates.end(), *zero) != candidates.end() &&
      scores[best] <= 1.25 * scores[static_cast<size_t>(*zero)])
    return *zero;
  return static_cast<int64_t>(best);
}

}  // namespace tavrin::BeatAnalysis
