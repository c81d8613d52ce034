#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/OutputRouting.h"

namespace tavrin {

struct Song;

// One output of a guided sound check: the click, the spoken guide, or one
// group or track of the song's tree, with the device channels it plays on.
struct SoundCheckStep {
  enum class Kind { click, guide, group, track };

  Kind kind = Kind::click;
  std::optional<Uuid> nodeID;
  std::string name;
  int64_t first = 0;  // first device channel, counted from 0
  int64_t count = 1;  // 1 or 2
  int64_t depth = 0;

  // "output 3"; "outputs 1 and 2" (1-based).
  std::string spokenOutputs() const;
  // The name, an em dash and the spoken outputs.
  std::string line() const;
  bool operator==(const SoundCheckStep&) const = default;
};

// The steps of a sound check of one song.
struct SoundCheckPlan {
  // The click, the guide when it has device channels of its own, then every
  // node of the track tree in tree order, a group before its children.
  static std::vector<SoundCheckStep> steps(const Song& song, const OutputRouting& click,
                                           const std::optional<OutputRouting>& guide);
  // A routing as a step's channels: "inherit" is the first pair; the first
  // channel never negative; one channel for mono, two for anything wider.
  static void channels(const OutputRouting& routing, int64_t& first, int64_t& count);
};

// A running sound check.
struct SoundCheckState {
  enum class Phase { preparing, sounding, between, waiting, unreachable };

  Uuid songID;
  std::vector<SoundCheckStep> steps;
  int64_t index = 0;
  Phase phase = Phase::preparing;
  bool advances = true;
  int64_t clipID = 0;
  int64_t clipFrames = 0;

  const SoundCheckStep& current() const { return steps.at(static_cast<size_t>(index)); }
  bool operator==(const SoundCheckState&) const = default;
};

// The sound check's test signal and the clip of one step.
struct SoundCheckSignal {
  static constexpr double noiseSeconds = 1.0;
  static constexpr double toneSeconds = 1.0;
  static constexpr double speechGapSeconds = 0.25;
  static constexpr double wordGapSeconds = 0.12;
  static constexpr double fadeSeconds = 0.01;
  static constexpr double toneHz = 1000.0;
  static constexpr float level = 0.25f;

  // One second of pink noise (fixed seed), then one second of a sine tone,
  // each faded in and out over 10 ms; the same samples for the same rate.
  static std::vector<float> signal(double sampleRate);
  // The signal, then (with any non-empty words) 0.25 s of silence and the
  // words in order, each scaled to a peak of 0.25, the later ones after
  // 0.12 s of silence each.
  static std::vector<float> clip(const std::vector<float>& signal,
                                 const std::vector<std::vector<float>>& words, double sampleRate);
};

}  // namespace tavrin
