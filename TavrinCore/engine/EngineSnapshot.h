#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/engine/EngineState.h"
#include "TavrinCore/engine/SyncIn.h"
#include "TavrinCore/engine/SyncOut.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/setlist/SongEnd.h"
#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/WarpTime.h"
#include "TavrinCore/transport/TransportClock.h"
#include "TavrinCore/transport/TransportStatus.h"

namespace tavrin {

// Where one track (or the click, or LTC) stands in a snapshot.
struct TrackPosition {
  static constexpr int64_t metronomeID = -1;
  static constexpr int64_t ltcID = -2;

  int64_t id = 0;
  std::string name;
  std::optional<int64_t> frame;  // none while not playing
  std::optional<double> seconds;
  bool isMuted = false;
  bool isSoloed = false;
  float gain = 1.0f;
  bool isAudible = true;
  bool operator==(const TrackPosition&) const = default;
};

// Where a song leaving in a crossfade stands.
struct LeavingPosition {
  std::optional<int64_t> entryIndex;
  double positionSeconds = 0.0;
  int64_t tick = 0;
  bool operator==(const LeavingPosition&) const = default;
};

// The transport at one moment, read consistently while the render thread
// runs: what the interface draws from.
struct Snapshot {
  bool isPlaying = false;
  bool engineRunning = false;
  double positionSeconds = 0.0;
  MusicalPosition musical;
  Timecode timecode;
  double outputSampleRate = 0.0;
  std::vector<TrackPosition> tracks;
  std::optional<TrackPosition> metronome;
  std::optional<TrackPosition> ltc;
  TransportClock clock;
  SyncOut::Status syncOut;
  SyncIn::Status syncIn;
  TransportStatus transport;
  std::optional<int64_t> maxDeltaFrames;
  float peakDb = 0.0f;
  float holdPeakDb = 0.0f;
  std::optional<int64_t> startLatencyFrames;
  std::optional<int64_t> triggerLatencyFrames;
  int64_t ioBufferFrames = 0;
  int64_t underrunFrames = 0;
  int64_t endFrame = 0;
  std::optional<SongEnd> atEnd;
  std::optional<int64_t> currentEntryIndex;
  int64_t tick = 0;
  std::optional<int64_t> partIndex;
  std::optional<int64_t> vampPartIndex;
  std::optional<double> pendingJumpSeconds;
  double playedSeconds = 0.0;
  double playedRatio = 1.0;
  WarpTime playedTime;
  std::optional<LeavingPosition> leaving;
  std::optional<LeavingPosition> retiring;

  // What the stage shows: the leaving song while a live crossfade runs.
  double shownPositionSeconds() const {
    return leaving ? leaving->positionSeconds : positionSeconds;
  }
  int64_t shownTick() const { return leaving ? leaving->tick : tick; }
  std::optional<int64_t> shownEntryIndex() const {
    return leaving ? leaving->entryIndex : currentEntryIndex;
  }
};

}  // namespace tavrin
