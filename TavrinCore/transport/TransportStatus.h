#pragma once

#include <cstdint>

#include "TavrinCore/transport/SyncOutScheduler.h"

namespace tavrin {

// What the render thread tells everyone else about the transport, published
// whole at the end of every callback through a sequence lock. Counters only
// grow: readers detect events by comparing a counter with the value they saw
// last.
struct TransportStatus {
  bool isPlaying = false;
  int64_t anchorSample = 0;
  int64_t anchorSongFrame = 0;
  // +1 at every fire and every discontinuous configuration: clocks re-anchor.
  uint64_t generation = 0;
  int64_t lastRenderSample = 0;
  uint64_t lastRenderHost = 0;
  int32_t lastRenderFrames = 0;
  double measuredSampleRate = 0.0;
  double clockRatioPpm = 0.0;
  int32_t liveSet = -1;
  // Id of the stem program the render thread plays.
  int32_t liveProgram = -1;
  // The staging request the render thread holds and has not fired yet.
  int64_t pendingStageID = 0;
  // Output sample at which that pending stage fires.
  int64_t pendingFireAt = -1;
  int64_t pendingTargetFrame = 0;
  int64_t pendingChainStageID = -1;
  int64_t pendingChainEndFrame = -1;
  int64_t lastFireSample = -1;
  int64_t lastFireSongFrame = 0;
  int64_t lastFireRequested = -1;
  int64_t lastFireTriggerLatencyFrames = 0;
  int32_t lastFireKind = 0;
  int64_t lastStopSample = -1;
  // The last staging request that fired.
  int64_t lastStageID = 0;
  int64_t lastChainStageID = 0;
  int64_t seekCancels = 0;
  int64_t lastCancelledStageID = 0;
  int64_t lateSeekCancels = 0;
  int64_t lateFires = 0;
  int64_t deferredFires = 0;
  int64_t deferredChains = 0;
  int64_t songEnds = 0;
  int64_t chainFires = 0;
  int64_t crossfadesBegun = 0;
  int64_t crossfadesEnded = 0;
  int64_t crossfadesCut = 0;
  int64_t retireFireSample = -1;
  int64_t retireEndSample = -1;
  int64_t retireFireSongFrame = 0;
  int64_t retireMiddleSample = -1;
  bool crossfadeHeld = false;
  float crossfadePosition = -1.0f;
  float lastCrossfadeEndPosition = 1.0f;
  int64_t lastCrossfadeEndFire = -1;
  int32_t retiringProgram = -1;
  int32_t retiringSet = -1;
  // Render callbacks run so far.
  int64_t callbacks = 0;
  int64_t timelineResets = 0;
  int64_t clickOnsets = 0;
  int64_t markerEvents = 0;
  int64_t pendingPlayFireAt = -1;
  int32_t pendingPlayCountInBeats = 0;
  int64_t countInOnsets = 0;
  int64_t guideWords = 0;
  int64_t ltcFrameCount = -1;
  bool ltcActive = false;
  // LTC is on but the device has no output of its channel: nothing is sent
  // rather than timecode on a stem output.
  bool ltcChannelMissing = false;
  // The sync-out scheduler's counters after the block.
  SyncOutScheduler::Status syncOut;
  int64_t configID = 0;
  // Marker MIDI events lost because the callback's marker buffer was full.
  int64_t markerEventsDropped = 0;
  // Sync and marker events lost because the MIDI sender's ring was full.
  int64_t midiEventsDropped = 0;
  // Seeks to no stage, dropped when taken (they could never fire).
  int64_t seeksWithoutStage = 0;

  // Stopped, a stage live and no seek pending: a play would fire at once.
  bool isArmed() const { return !isPlaying && liveSet >= 0 && pendingStageID == 0; }

  bool operator==(const TransportStatus&) const = default;
};

}  // namespace tavrin
