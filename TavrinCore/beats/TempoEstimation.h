#pragma once

// The first stage of beat detection, on the onset curve: its slowly moving
// level removed, the most likely beat period with its octave alternatives,
// the period measured in 8-second windows, and whether the song keeps one
// tempo. Pure functions on arrays.

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin::BeatAnalysis {

struct TempoEstimate {
  struct Alternative {
    double bpm = 0;
    double share = 0;  // of the chosen period's weighted score
    bool operator==(const Alternative&) const = default;
  };
  double bpm = 0;
  double periodFrames = 0;
  std::vector<Alternative> alternatives;  // largest share first, at most two
  bool operator==(const TempoEstimate&) const = default;
};

struct PeriodWindow {
  int64_t centre = 0;
  double period = 0;
  double score = 0;
  double energy = 0;
  bool operator==(const PeriodWindow&) const = default;
};

std::vector<float> prepared(const std::vector<float>& onset);
std::optional<TempoEstimate> estimateTempo(const std::vector<float>& curve);
std::vector<double> localPeriods(const std::vector<float>& curve, double global);
std::vector<PeriodWindow> periodWindows(const std::vector<float>& curve, double global);
std::vector<double> periodCurve(const std::vector<PeriodWindow>& windows, int64_t count,
                                double global);
bool isSteady(const std::vector<PeriodWindow>& windows);

std::vector<double> autocorrelation(const float* x, int64_t n, int64_t maxLag);
std::vector<double> autocorrelation(const std::vector<float>& x, int64_t maxLag);
double combScore(const std::vector<double>& r, double lag);
double shortCombScore(const std::vector<double>& r, double lag);
// The tempo prior's weight of a tempo in BPM.
double tempoPrior(double bpm);

}  // namespace tavrin::BeatAnalysis
