// The engine's half of the conversation with the renderer: read its status
// every 0.04 s and follow what moved.
#include "TavrinCore/engine/MultitrackEngine.h"

namespace tavrin {

TransportStatus MultitrackEngine::poll() {
  ++polls_;
  const TransportStatus status = renderer_->readStatus();
  if (status.isPlaying && state_.setStartHostNs == 0 && state_.setlist) {
    state_.setStartHostNs = std::max<int64_t>(clock_.nowNanos(), 1);
  }
  renderer_->collect();
  if (status.songEnds != songEndsSeen_) {
    songEndsSeen_ = status.songEnds;
    state_.songEndsReached += 1;
    if (state_.isPlaying != status.isPlaying && twoCallbacksPast(callbacksAtLastCommand_, status)) {
      state_.isPlaying = status.isPlaying;
    }
  }
  if (!status.isPlaying && current_) {
    // Stopped where the renderer left the song.
    if (status.lastStopSample >= 0) stoppedSongFrame_ = status.anchorSongFrame;
  }
  if (status.lastStageID != lastSeekStageSeen_) {
    lastSeekStageSeen_ = status.lastStageID;
    rearm();
  }
  TransportClock clock;
  clock.sampleRate = state_.outputSampleRate;
  clock.isPlaying = status.isPlaying;
  clock.anchorSeconds = static_cast<double>(status.anchorSongFrame) / state_.outputSampleRate;
  clock.anchorSampleTime = status.anchorSample;
  clock.tempoMap = current_ ? current_->song.tempoMap : state_.song.tempoMap;
  clock.timecode = current_ ? current_->song.timecode : state_.song.timecode;
  clock.generation = status.generation;
  if (!(clock == state_.transportClock)) state_.transportClock = clock;
  // A count-in is playing too: the renderer holds the play until its start.
  const bool countingIn = !status.isPlaying && status.pendingPlayFireAt >= 0;
  if (state_.isPlaying != status.isPlaying && !countingIn &&
      twoCallbacksPast(callbacksAtLastCommand_, status)) {
    state_.isPlaying = status.isPlaying;
  }
  return status;
}

}  // namespace tavrin
