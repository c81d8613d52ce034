#pragma once

// Which beats start bars: listens for the kick (strong low band, little high
// band), falls back on onset strength, and prefers the phase of a beat that
// lands on the song's time zero, where songs played to a click start.

#include <cstdint>
#include <vector>

#include "TavrinCore/beats/OnsetFeatures.h"

namespace tavrin::BeatAnalysis {

int64_t barPhase(const std::vector<double>& times, const Features& features,
                 const std::vector<float>& curve, int64_t beatsPerBar);
std::vector<double> phaseMeans(const std::vector<double>& values, int64_t beatsPerBar);

}  // namespace tavrin::BeatAnalysis
