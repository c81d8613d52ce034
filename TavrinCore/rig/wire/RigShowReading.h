#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tavrin {

// What a networked player knows of the show when it draws the set clock: its
// reading of the rig clock and the setlist the rig sent it. Plain records of
// the fields the set clock reads; the satellite client fills them from its own
// richer types.
struct RigShowPosition {
  double seconds = 0;           // song position
  double endSeconds = 0;        // end of the song
  int32_t songIndex = -1;       // current entry in the setlist, negative when none
  uint64_t rigHostNs = 0;       // host time of the reading
  uint64_t setStartHostNs = 0;  // host time the set started, 0 when it has not

  bool operator==(const RigShowPosition&) const = default;
};

struct RigShowSetlistEntry {
  double seconds = 0;  // the entry's length

  bool operator==(const RigShowSetlistEntry&) const = default;
};

struct RigShowSetlist {
  std::vector<RigShowSetlistEntry> entries;  // in setlist order
  std::optional<int64_t> curfewMinute;       // minutes after midnight

  bool operator==(const RigShowSetlist&) const = default;
};

}  // namespace tavrin
