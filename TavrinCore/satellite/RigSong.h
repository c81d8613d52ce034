#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Uuid.h"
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

struct RigSong {
  Uuid id;
  int32_t index = -1;
  std::string name;
  double endSeconds = 0;
  double lengthSeconds = 0;
  TempoMap tempoMap;
  TimecodeDomain timecode;
  std::vector<RigSongPart> parts;  // in song order, not overlapping

  // The part whose span holds the tick.
  std::optional<int> part(int64_t tick) const;
  bool operator==(const RigSong&) const = default;
};

}  // namespace tavrin
