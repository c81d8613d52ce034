#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "TavrinCore/beatmap/BeatMark.h"

namespace tavrin {

// What the beat detection found in a song's audio: the tempo with the other
// tempos worth offering, the beats, and which of them start bars. The song's
// beat map is made from it.
struct BeatDetection {
  double tempoBPM = 0;
  std::vector<double> alternatives;  // most likely first
  bool isAmbiguous = false;
  std::vector<BeatMark> beats;  // ascending
  int64_t beatsPerBar = 1;
  // Index of the first beat that starts a bar; the bars then run regularly.
  int64_t downbeatPhase = 0;
  // The tempo of the steady grid the beats were laid on; absent when the
  // beats were tracked freely.
  std::optional<double> gridBPM;

  int64_t firstDownbeat() const { return downbeatPhase; }

  // The same beats at twice the tempo: a beat of strength 0 between each two.
  BeatDetection doubled() const;
  // Every other beat, keeping the downbeat's parity.
  BeatDetection halved() const;

  bool operator==(const BeatDetection&) const = default;
};

}  // namespace tavrin
