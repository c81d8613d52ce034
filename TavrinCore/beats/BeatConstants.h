#pragma once

// Every fixed number of the beat analysis in one table: the time base of the
// onset features and the thresholds of tempo, beat, grid and downbeat
// detection. The onset cache's signature is made from the first group, so a
// change there retires every cache written before.

#include <cstdint>

namespace tavrin::BeatAnalysis {

// Onset features.
inline constexpr double analysisRate = 22050.0;  // Hz of the analysed mono signal
inline constexpr int64_t window = 2048;          // analysis window and FFT length
inline constexpr int64_t hop = 256;              // samples between spectral frames
inline constexpr int64_t melBands = 40;
inline constexpr double lowBandHz = 120.0;             // band centres below: the low band
inline constexpr double highBandHz = 4000.0;           // band centres above: the high band
inline constexpr int64_t fineBlock = 32;               // samples per energy block
inline constexpr double framesPerSecond = 86.1328125;  // analysisRate / hop
inline constexpr double blocksPerSecond = 689.0625;    // analysisRate / fineBlock
inline constexpr float topDB = 80.0f;                  // dynamic range kept in decibels
// A beat period in frames gives this ÷ period BPM.
inline constexpr double framesPerMinute = 5167.96875;

// Tempo estimation.
inline constexpr double localMeanSeconds = 0.5;
inline constexpr double minBPM = 30.0;
inline constexpr double maxBPM = 300.0;
inline constexpr double priorBPM = 120.0;
inline constexpr double priorOctaves = 1.0;
inline constexpr int64_t combTeeth = 4;
inline constexpr double fundamentalShare = 0.85;
inline constexpr double alternativeShare = 0.75;
inline constexpr double localTempoSeconds = 8.0;
inline constexpr double localTempoStepSeconds = 0.5;
inline constexpr double localTempoReach = 1.4;
inline constexpr double steadyShare = 0.85;
inline constexpr double steadyTolerance = 0.015;
// In frames: the local mean's half-width, a local tempo window, its step and
// its centre.
inline constexpr int64_t localMeanFrames = 22;
inline constexpr int64_t localTempoFrames = 689;
inline constexpr int64_t localTempoStepFrames = 43;
inline constexpr int64_t localTempoCentre = 344;
inline constexpr int64_t minTempoFrames = 176;

// Beat tracking and refinement.
inline constexpr double tightness = 100.0;
inline constexpr int64_t refineAfterBlocks = 3;
inline constexpr int64_t refineBeforeBlocks = 14;
inline constexpr double refineMaxSeconds = 0.035;
inline constexpr double kickWindowSeconds = 0.06;
inline constexpr double kickRelevance = 0.02;
inline constexpr float halfBeatRatio = 1.5f;
inline constexpr int64_t minRunBeats = 8;

// Beat grid.
inline constexpr double gridSearch = 0.006;
inline constexpr double gridInlierShare = 0.7;
inline constexpr int64_t gridBlockBeats = 16;
inline constexpr double gridBlockAgreement = 0.7;
inline constexpr double gridBlockOffset = 0.05;
inline constexpr double gridSnapBPM = 0.5;
inline constexpr double gridSnapDriftSeconds = 0.01;
inline constexpr double latticeContrast = 1.2;

// Downbeat phase and pipeline.
inline constexpr double pairContrast = 1.15;
inline constexpr double zeroBeatSeconds = 0.03;
inline constexpr float lowBandRelevance = 0.25f;
inline constexpr int64_t minPhaseBeats = 32;

// Guards against damaged input: no tempo hint outside this range becomes a
// period, and no song longer than this sizes the analysis curves.
inline constexpr double maxSongSeconds = 6 * 3600.0;

}  // namespace tavrin::BeatAnalysis
