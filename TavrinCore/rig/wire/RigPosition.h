#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/rig/wire/RigClock.h"
#include "TavrinCore/rig/wire/RigSong.h"
#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// The running vamp or repeat as the clock reports it.
struct LoopProgress {
  int32_t pass = 0;
  int32_t count = 0;  // 0: open-ended
  bool operator==(const LoopProgress&) const = default;
};

// One complete reading of where the show stands at one rig host time. A pure
// function of the song and the two clocks: no state carries from one reading
// to the next.
struct RigPosition {
  double seconds = 0;
  MusicalPosition musical;
  Timecode timecode;
  double bpm = 0;
  bool isPlaying = false;
  bool isArmed = false;
  std::string songName;
  int32_t songIndex = -1;
  int32_t pendingIndex = -1;
  double endSeconds = 0;
  double lengthSeconds = 0;
  int64_t tick = 0;
  std::optional<int> partIndex;
  std::optional<int> vampPartIndex;
  std::optional<CountInState> countIn;
  std::optional<LoopProgress> loop;
  RigNextJump nextJump;
  uint64_t generation = 0;
  Uuid songID;
  int64_t rigHostNs = 0;
  int64_t setStartHostNs = 0;

  // The song the caller holds for a setlist entry, or null; valid for the call.
  using Retiring = std::function<const RigSong*(int32_t entry)>;

  // The plain reading: `clock` gives the run (time, playing, generation, next
  // jump), `latest` what changes without a new run.
  RigPosition(const RigSong& song, const RigClock& clock, const RigClock& latest,
              int64_t atRigHostNs);
  RigPosition() = default;

  // What the screen shows: the retiring song during the first half of a
  // crossfade, else the plain reading.
  static RigPosition showing(const RigSong& song, const RigClock& clock, const RigClock& latest,
                             int64_t atRigHostNs, const Retiring& retiring,
                             std::optional<uint64_t> retiringGeneration);

  static std::optional<LoopProgress> loopProgress(const RigClock& clock);

  bool operator==(const RigPosition&) const = default;
};

}  // namespace tavrin
