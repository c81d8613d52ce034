// The engine's half of the conversation with the renderer: read its status
// every 0.04 s and follow what moved.
#include "TavrinCore/engine/EnginePoll.h"

#include "TavrinCore/engine/MultitrackEngine.h"

namespace tavrin {

void EnginePoll::startTimer() {
  std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
  pollTimer_ = context_.queue.every(pollInterval, [weak] {
    if (auto engine = weak.lock(); engine && engine->songs().hasSong()) engine->poller().poll();
  });
}

void EnginePoll::stopTimer() {
  if (pollTimer_) context_.queue.cancel(*pollTimer_);
  pollTimer_.reset();
}

TransportStatus EnginePoll::poll() {
  ++polls_;
  const TransportStatus status = context_.renderer->readStatus();
  if (status.isPlaying && state_.setStartHostNs == 0 && state_.setlist) {
    state_.setStartHostNs = std::max<int64_t>(context_.clock.nowNanos(), 1);
  }
  context_.renderer->collect();
  engine_.transport().absorbTransportStatus(status);
  engine_.stage().soundCheckTick(status);
  engine_.transport().pollJumpCancels(status);
  engine_.arming().pollFiredEvents(status);
  if (status.songEnds != songEndsSeen_) {
    songEndsSeen_ = status.songEnds;
    if (state_.isPlaying != status.isPlaying &&
        EngineTransport::twoCallbacksPast(engine_.transport().callbacksAtLastCommand(), status)) {
      state_.isPlaying = status.isPlaying;
    }
    engine_.arming().handleEventStop();
  }
  if (!status.isPlaying && context_.current) {
    // Stopped where the renderer left the song.
    if (status.lastStopSample >= 0) engine_.transport().setStoppedSongFrame(status.anchorSongFrame);
  }
  if (status.lastStageID != lastSeekStageSeen_) {
    lastSeekStageSeen_ = status.lastStageID;
    // The seek dropped the renderer's chain: send it again.
    engine_.arming().clearArmedEvent();
    engine_.arming().rearm();
  }
  engine_.songs().pollSongs(status);
  engine_.loops().fireMarkerActions(status);
  engine_.loops().countLoopPass(status);
  TransportClock clock;
  clock.sampleRate = state_.outputSampleRate;
  clock.isPlaying = status.isPlaying;
  clock.anchorSeconds = static_cast<double>(status.anchorSongFrame) / state_.outputSampleRate;
  clock.anchorSampleTime = status.anchorSample;
  clock.tempoMap = context_.current ? context_.current->song.tempoMap : state_.song.tempoMap;
  clock.timecode = context_.current ? context_.current->song.timecode : state_.song.timecode;
  clock.generation = status.generation;
  if (!(clock == state_.transportClock)) state_.transportClock = clock;
  // A count-in is playing too: the renderer holds the play until its start.
  const bool countingIn = !status.isPlaying && status.pendingPlayFireAt >= 0;
  if (state_.isPlaying != status.isPlaying && !countingIn &&
      EngineTransport::twoCallbacksPast(engine_.transport().callbacksAtLastCommand(), status)) {
    state_.isPlaying = status.isPlaying;
  }
  return status;
}

}  // namespace tavrin
