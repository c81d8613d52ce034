#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/scores/ScoreLane.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// The part of a song a satellite needs to place a reading: its tempo map,
// timecode domain and the tick spans of its parts.
struct RigSongPart {
  std::string name;
  int64_t startTick = 0;
  int64_t endTick = 0;  // exclusive
  bool operator==(const RigSongPart&) const = default;
};

// A score lane of a song as the rig describes it: which blob (hash and chunk
// count) holds its score. A hash of 0 means the rig has no blob for it.
struct RigScoreLane {
  enum class Kind { musicXML, pdf };
  ScoreLane lane;
  uint32_t hash = 0;
  int64_t chunkCount = 0;
  std::optional<std::string> error;
  Kind kind = Kind::musicXML;

  static Kind kindOf(const ScoreLane& lane);
  // Throws the JSON reader's errors; "kind" other than "xml" or "pdf" too.
  static RigScoreLane decode(const json::Reader& reader);
  bool operator==(const RigScoreLane&) const = default;
};

struct RigSong {
  Uuid id;
  uint32_t revision = 0;
  int32_t index = -1;
  std::string name;
  double endSeconds = 0;
  double lengthSeconds = 0;
  TempoMap tempoMap;
  TimecodeDomain timecode;
  std::vector<RigSongPart> parts;  // in song order, not overlapping
  std::vector<RigScoreLane> scoreLanes;
  std::optional<std::string> key;
  int32_t transposition = 0;

  // The part whose span holds the tick.
  std::optional<int> part(int64_t tick) const;
  const RigScoreLane* scoreLane(const Uuid& laneID) const;
  // Reads the rig's JSON form; throws the reader's errors when a required key
  // is missing. Numbers from the rig are held to sane ranges.
  static RigSong decode(const json::Reader& reader);
  bool operator==(const RigSong&) const = default;
};

}  // namespace tavrin
