#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// A stretch of the song over which the tempo ratio moves to another value;
// a step when start and end are one tick. Kept in memory only.
struct TempoReturn {
  double toRatio = 1;
  int64_t startTick = 0;
  int64_t endTick = 0;

  // With `exact` a finite positive ratio is kept as given (tempo matching
  // computes exact targets); otherwise it goes through Warp::clampRatio.
  static TempoReturn make(double toRatio, int64_t startTick, int64_t endTick, bool exact = false);
  static TempoReturn step(double toRatio, int64_t atTick);
  bool isStep() const { return startTick == endTick; }
  bool operator==(const TempoReturn&) const = default;
};

// From `tick` on the song sounds `semitones` further from the warp's own key
// shift; each step replaces the one before. Kept in memory only.
struct KeyStep {
  int64_t tick = 0;
  int64_t semitones = 0;

  static KeyStep make(int64_t tick, int64_t semitones);
  bool operator==(const KeyStep&) const = default;
};

// How a song is played away from its recording: a tempo ratio (played over
// recorded tempo), a key shift, tempo returns and key steps.
struct Warp {
  double tempoRatio = 1.0;
  int64_t semitones = 0;
  int64_t cents = 0;
  std::vector<TempoReturn> ramps;
  std::vector<KeyStep> keySteps;

  static constexpr double minRatio = 0.75, maxRatio = 1.25;
  static constexpr int64_t minSemitones = -12, maxSemitones = 12;
  static constexpr int64_t minCents = -50, maxCents = 50;
  static constexpr double minComfortableRatio = 0.9, maxComfortableRatio = 1.1;
  static constexpr int64_t minComfortableSemitones = -6, maxComfortableSemitones = 6;

  static Warp make(double tempoRatio, int64_t semitones, int64_t cents = 0,
                   std::vector<TempoReturn> ramps = {});
  static const Warp& identity();
  // A ratio that is not finite and positive is 1; the rest is limited to
  // 0.75…1.25 and rounded to four decimals.
  static double clampRatio(double ratio);

  bool isIdentity() const {
    return tempoRatio == 1.0 && semitones == 0 && cents == 0 && ramps.empty() && keySteps.empty();
  }
  // The further shift in force at the end of the song.
  int64_t keyOffset() const { return keySteps.empty() ? 0 : keySteps.back().semitones; }
  double pitchSemitones() const {
    return static_cast<double>(semitones) + static_cast<double>(cents) / 100.0;
  }
  bool isBeyondComfort() const;

  // Each key on its own and leniently; ratio and shifts are normalised.
  static Warp decode(const json::Reader& reader);
  // Keys holding their defaults are left out.
  json::Value encode() const;

  // 126, 125.9: a tempo rounded to one decimal, the decimal only when needed.
  static std::string bpmText(double bpm);
  static std::string signedSemitones(int64_t value);
  static std::string signedSemitones(int64_t semitones, int64_t cents);
  std::optional<std::string> label(std::optional<double> recordedBPM) const;

  bool operator==(const Warp&) const = default;
};

}  // namespace tavrin
