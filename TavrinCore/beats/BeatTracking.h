#pragma once

// Finding the individual beats: a dynamic-programming tracker over the
// prepared onset curve, each beat then moved onto the sharpest energy rise
// nearby, runs of steady spacing, and the correction of beats that sit half a
// beat off. Also the small measures the grid, the downbeat and the pipeline
// read at a beat.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "TavrinCore/beats/OnsetFeatures.h"

namespace tavrin::BeatAnalysis {

// A half-open range of beat indices.
using BeatRange = std::pair<int64_t, int64_t>;

std::vector<int64_t> trackBeats(const std::vector<float>& curve, double periodFrames,
                                const std::optional<std::vector<double>>& periodCurve = {});
double refine(int64_t frame, const std::vector<float>& energy, const std::vector<double>& prefix,
              double periodSeconds);
std::vector<BeatRange> beatRuns(const std::vector<int64_t>& beats);
double curvePeak(const std::vector<float>& curve, double seconds);
float curvePeakFrame(const std::vector<float>& curve, int64_t frame);
double bandMean(const std::vector<float>& band, double seconds);
bool hasKick(const Features& features, const std::vector<int64_t>& beats);
std::vector<int64_t> correctHalfBeats(const std::vector<int64_t>& beats, const Features& features,
                                      const std::vector<float>& lowCurve, double periodFrames,
                                      bool kick);

}  // namespace tavrin::BeatAnalysis
