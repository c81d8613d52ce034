#pragma once

// The whole beat detection from a song's onset features: tempo, beats (on a
// steady grid when the song keeps one tempo, else tracked and corrected),
// downbeat, and the tempo's octave alternatives. A pure function.

#include <cstdint>
#include <optional>
#include <vector>

#include "TavrinCore/beatmap/BeatDetection.h"
#include "TavrinCore/beats/OnsetFeatures.h"
#include "TavrinCore/beats/TempoEstimation.h"

namespace tavrin::BeatAnalysis {

// Absent when no beats can be found (silence, too short, no periodicity). A
// tempo hint that is not finite or lies outside 30 … 300 BPM is ignored.
std::optional<BeatDetection> detect(const Features& features, int64_t beatsPerBar,
                                    std::optional<double> tempoHint = std::nullopt);
std::vector<double> alternativeTempos(double tempo, const TempoEstimate& estimate,
                                      std::optional<double> tempoHint);

}  // namespace tavrin::BeatAnalysis
