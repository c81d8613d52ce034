#pragma once

// The two small records that the beat analysis shares with the song file:
// one detected beat, and where a stretch of an analysed file sits on the
// song's time line.

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// One detected beat: its time in song seconds and how strongly it sounds
// (0 … 1 as the detection rates it).
struct BeatMark {
  double seconds = 0;
  float strength = 0;

  bool operator==(const BeatMark&) const = default;

  static BeatMark decode(const json::Reader& reader);
  json::Value encode() const;
};

namespace BeatAnalysis {

// A stretch of an audio file on the song's time line: song time t in
// songStart ≤ t < songEnd plays file time fileStart + (t − songStart).
struct Placement {
  double songStart = 0;
  double songEnd = 0;
  double fileStart = 0;

  bool operator==(const Placement&) const = default;

  static Placement decode(const json::Reader& reader);
  json::Value encode() const;
};

}  // namespace BeatAnalysis

}  // namespace tavrin
