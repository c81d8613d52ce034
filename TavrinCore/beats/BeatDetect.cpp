#include "TavrinCore/beats/BeatDetect.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/beats/BeatConstants.h"
#include "TavrinCore/beats/BeatGrid.h"
#include "TavrinCore/beats/BeatTracking.h"
#include "TavrinCore/beats/DownbeatPhase.h"

namespace tavrin::BeatAnalysis {

namespace {

// One energy block: the smallest step that keeps refined times increasing.
constexpr double kBlockSeconds = 0.0014512471655328798;

double typicalInterval(const std::vector<double>& times) {
  std::vector<double> d;
  for (size_t i = 0; i + 1 < times.size(); ++i) d.push_back(times[i + 1] - times[i]);
  if (d.empty()) return 0;
  std::vector<double> sorted = d;
  std::sort(sorted.begin(), sorted.end());
  const double med = sorted[sorted.size() / 2];
  double sum = 0;
  int64_t count = 0;
  for (const double x : d) {
    if (std::abs(x - med) <= 0.15 * med) {
      sum += x;
      ++count;
    }
  }
  return count > 0 ? sum / static_cast<double>(count) : med;
}

std::optional<double> usableHint(std::optional<double> hint) {
  if (!hint || !std::isfinite(*hint) || *hint < minBPM || *hint > maxBPM) return std::nullopt;
  return hint;
}

}  // namespace

std::vector<double> alternativeTempos(double tempo, const TempoEstimate& est,
                                      std::optional<double> hint) {
  if (usableHint(hint)) return {est.bpm};
  std::vector<double> out;
  for (const auto& a : est.alternatives) out.push_back(tempo * a.bpm / est.bpm);
  return out;
}

std::optional<BeatDetection> detect(const Features& f, int64_t b, std::optional<double> hint) {
  hint = usableHint(hint);
  const std::vector<float> curve = prepared(f.onset);
  const auto est = estimateTempo(curve);
  if (!est) return std::nullopt;
  const double period = hint ? framesPerMinute / *hint : est->periodFrames;
  const std::vector<PeriodWindow> windows = periodWindows(curve, period);
  const std::vector<double> periods =
      periodCurve(windows, static_cast<int64_t>(curve.size()), period);
  std::vector<int64_t> beats = trackBeats(curve, period, periods);
  if (beats.size() < 2) return std::nullopt;

  std::vector<double> prefix(f.energy.size() + 1, 0.0);
  for (size_t j = 0; j < f.energy.size(); ++j) prefix[j + 1] = prefix[j] + f.energy[j];
  const bool ambiguous =
      !hint && !est->alternatives.empty() && est->alternatives.front().share >= alternativeShare;
  const int64_t bpb = std::max<int64_t>(b, 1);
  const double periodSeconds = period / framesPerSecond;
  auto refinedTimes = [&](const std::vector<int64_t>& frames) {
    std::vector<double> times;
    for (const int64_t frame : frames)
      times.push_back(refine(frame, f.energy, prefix, periodSeconds));
    for (size_t i = 0; i + 1 < times.size(); ++i)
      if (times[i + 1] <= times[i]) times[i + 1] = times[i] + kBlockSeconds;
    return times;
  };

  if (isSteady(windows)) {
    const std::vector<double> times = refinedTimes(beats);
    std::vector<double> strengths;
    for (const int64_t frame : beats)
      strengths.push_back(curvePeak(curve, static_cast<double>(frame) / framesPerSecond));
    if (auto g = gridBeats(f, curve, times, strengths, bpb, typicalInterval(times))) {
      BeatDetection d;
      d.tempoBPM = g->tempoBPM;
      d.alternatives = alternativeTempos(g->tempoBPM, *est, hint);
      d.isAmbiguous = ambiguous;
      d.beats = std::move(g->beats);
      d.beatsPerBar = bpb;
      d.downbeatPhase = g->phase;
      d.gridBPM = g->tempoBPM;
      return d;
    }
  }

  const std::vector<float> lowCurve = f.low.size() == f.onset.size() ? prepared(f.low) : curve;
  const float lowPeak =
      lowCurve.empty() ? 0.0f : *std::max_element(lowCurve.begin(), lowCurve.end());
  const float curvePeakValue = curve.empty() ? 0.0f : *std::max_element(curve.begin(), curve.end());
  const bool useLow =
      lowPeak > 0 && (curve.empty() || lowPeak >= lowBandRelevance * curvePeakValue);
  const bool kick = hasKick(f, beats);
  if (kick || useLow) beats = correctHalfBeats(beats, f, lowCurve, period, kick);
  if (beats.size() < 2) return std::nullopt;

  const std::vector<double> times = refinedTimes(beats);
  std::vector<float> strengths;
  for (const int64_t frame : beats) strengths.push_back(curvePeakFrame(curve, frame));
  std::vector<float> sorted = strengths;
  std::sort(sorted.begin(), sorted.end());
  const float norm =
      std::max(sorted[std::min(sorted.size() - 1,
                               static_cast<size_t>(static_cast<double>(sorted.size()) * 0.95))],
               1e-9f);
  BeatDetection d;
  for (size_t i = 0; i < times.size(); ++i)
    d.beats.push_back({times[i], std::min(strengths[i] / norm, 1.0f)});

  const std::vector<BeatRange> runs = beatRuns(beats);
  const BeatRange* trusted = nullptr;
  for (const auto& run : runs) {
    if (run.second - run.first >= minPhaseBeats) {
      trusted = &run;
      break;
    }
  }
  if (!trusted) {
    for (const auto& run : runs)
      if (!trusted || run.second - run.first > trusted->second - trusted->first) trusted = &run;
  }
  const std::vector<double> runTimes(times.begin() + trusted->first,
                                     times.begin() + trusted->second);
  const int64_t phase = barPhase(runTimes, f, curve, bpb);
  d.downbeatPhase = (trusted->first + phase) % bpb;

  const double mean = typicalInterval(times);
  d.tempoBPM = mean > 0 ? 60 / mean : est->bpm;
  d.alternatives = alternativeTempos(d.tempoBPM, *est, hint);
  d.isAmbiguous = ambiguous;
  d.beatsPerBar = bpb;
  return d;
}

}  // namespace tavrin::BeatAnalysis
