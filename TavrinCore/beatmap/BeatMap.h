#pragma once

// The song's editable record of where its beats fall and how they group into
// bars, made from a beat detection, corrected by hand, and turned into the
// song's tempo map. A value: every edit returns a new map, or nothing when
// the edit cannot be made.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/beatmap/BeatDetection.h"
#include "TavrinCore/beatmap/BeatMark.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// A track whose audio fed the detection.
struct BeatSource {
  Uuid trackID;
  std::string name;
  std::vector<BeatAnalysis::Placement> placements;

  bool operator==(const BeatSource&) const = default;

  static BeatSource decode(const json::Reader& reader);
  json::Value encode() const;
};

struct BeatMap {
  std::vector<BeatMark> beats;  // ascending time
  int64_t beatsPerBar = 4;      // below 1 acts as 1
  int64_t firstDownbeat = 0;    // index of the beat that starts the first counted bar
  int64_t firstBar = 1;
  Meter meter;
  double tempoBPM = 0;
  std::vector<double> alternatives;
  std::vector<BeatSource> sources;
  // The tempo map last derived from this map and applied to the song.
  std::optional<TempoMap> linkedMap;
  // Explicit bar starts when bars are irregular; absent: regular bars.
  std::optional<std::vector<int64_t>> downbeats;
  std::optional<double> gridBPM;

  BeatMap() = default;
  BeatMap(std::vector<BeatMark> beats, int64_t beatsPerBar, int64_t firstDownbeat, int64_t firstBar,
          Meter meter, double tempoBPM, std::vector<double> alternatives,
          std::vector<BeatSource> sources, std::optional<TempoMap> linkedMap);
  BeatMap(const BeatDetection& detection, Meter meter, std::vector<BeatSource> sources);

  std::vector<int64_t> downbeatIndices() const;
  bool isDownbeat(int64_t index) const;
  bool isOnGrid() const;
  // Felt beats of a bar: compound meters (6/8, 9/8, 12/16) count in threes.
  static int64_t beatsPerBarIn(const Meter& meter);

  std::optional<BeatMap> movingDownbeat(int64_t bar, int64_t toBeat, bool only) const;
  BeatMap barOne(int64_t atBeat) const;
  BeatMap doubled() const;
  std::optional<BeatMap> halved() const;
  std::optional<BeatMap> deletingBeat(int64_t index) const;
  BeatMap insertingBeat(double seconds, float strength) const;
  std::optional<BeatMap> tapping(double seconds, double tolerance) const;
  std::optional<BeatMap> extendedBefore(int64_t count) const;

  int64_t beatsBefore(double seconds) const;
  std::optional<int64_t> nearestBeat(double seconds) const;

  bool operator==(const BeatMap&) const = default;

  // Refuses what no edit could have made: beat times that are not finite, a
  // meter that does not validate, a stored map that does not validate.
  static BeatMap decode(const json::Reader& reader);
  json::Value encode() const;

 private:
  int64_t barLength() const { return std::max<int64_t>(beatsPerBar, 1); }
  int64_t beatCount() const { return static_cast<int64_t>(beats.size()); }
  void normaliseDownbeats();
};

}  // namespace tavrin
