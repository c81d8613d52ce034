#pragma once

// Laying the beats of a steady song on one straight grid: fit a period and
// offset through the tracked beats, check the grid holds in every stretch,
// choose whether the beats sit on it or half a beat off, extend it over the
// whole stretch with beats, and round its tempo to a half BPM when that moves
// no beat noticeably.

#include <cstdint>
#include <optional>
#include <vector>

#include "TavrinCore/beatmap/BeatMark.h"
#include "TavrinCore/beats/OnsetFeatures.h"

namespace tavrin::BeatAnalysis {

struct GridFit {
  double period = 0;
  double offset = 0;
  double share = 0;  // of the times that sit on the grid
};

struct GridResult {
  std::vector<BeatMark> beats;
  double tempoBPM = 0;
  int64_t phase = 0;
};

std::optional<GridFit> fitGrid(const std::vector<double>& times,
                               const std::optional<std::vector<bool>>& mask, double interval);
std::optional<GridResult> gridBeats(const Features& features, const std::vector<float>& curve,
                                    const std::vector<double>& times,
                                    const std::vector<double>& strengths, int64_t beatsPerBar,
                                    double interval);

}  // namespace tavrin::BeatAnalysis
