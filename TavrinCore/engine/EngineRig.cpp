// The rig's view of the engine: its clock, panics and remote actions.
#include "TavrinCore/engine/EngineRig.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/SyncOut.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/sync/MIDISyncOutput.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace {

int64_t nanos(double seconds) {
  return timemath::roundedInt64(seconds * 1e9);
}

int32_t index32(const std::optional<int64_t>& index) {
  if (!index) return -1;
  return static_cast<int32_t>(std::clamp<int64_t>(*index, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

RigClock EngineRig::rigClock() {
  const TransportStatus status = engine_.poller().poll();
  const double outputRate = state_.outputSampleRate;
  const double divisor = std::max(outputRate, 1.0);
  const auto renderNs = static_cast<int64_t>(status.lastRenderHost);
  // The position as currentSongFrame() gives it, from the status just read.
  const int64_t songFrame =
      status.isPlaying ? std::max<int64_t>(0, status.anchorSongFrame + status.lastRenderSample +
                                                  status.lastRenderFrames - status.anchorSample)
                       : engine_.transport().stoppedSongFrame();

  RigClock clock;
  clock.generation = status.generation;
  clock.isPlaying = status.isPlaying;
  if (status.isPlaying) {
    const double rate = outputRate > 0 ? outputRate : 48000.0;
    clock.anchorSeconds = static_cast<double>(status.anchorSongFrame + status.lastRenderSample -
                                              status.anchorSample) /
                          rate;
  } else {
    clock.anchorSeconds = static_cast<double>(songFrame) / divisor;
  }
  clock.anchorHostNs = renderNs + nanos(state_.outputLatencySeconds);
  clock.songIndex = index32(state_.currentEntryIndex);
  clock.pendingIndex = index32(state_.pendingEntryIndex);
  if (context_.current)
    clock.endSeconds =
        static_cast<double>(EngineTiming::playedEndFrame(*context_.current, outputRate)) / divisor;
  clock.isArmed = status.isArmed();
  if (state_.vampPartID) {
    const auto& parts = state_.song.parts;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (parts[i].id == *state_.vampPartID) {
        clock.vampPartIndex = static_cast<int32_t>(i);
        break;
      }
    }
  }
  clock.setStartHostNs = state_.setStartHostNs;

  // A play held for its count-in: when its first beat is heard.
  if (!status.isPlaying && status.pendingPlayFireAt >= 0 && status.pendingPlayCountInBeats >= 1 &&
      status.lastRenderHost != 0 && outputRate > 0) {
    const double rate = status.measuredSampleRate > 0 ? status.measuredSampleRate : outputRate;
    clock.countInFireHostNs =
        renderNs +
        nanos(static_cast<double>(status.pendingPlayFireAt - status.lastRenderSample) / rate +
              state_.outputLatencySeconds);
    clock.countInBeats = status.pendingPlayCountInBeats;
    clock.countInBeatNs = nanos(engine_.transport().countInBeatSeconds());
  }
  return clock;
}

double EngineRig::heardSeconds(int64_t atHostNs) const {
  const TransportStatus status = context_.renderer->readStatus();
  const double outputRate = state_.outputSampleRate;
  if (!status.isPlaying)
    return static_cast<double>(engine_.transport().currentSongFrame()) / std::max(outputRate, 1.0);
  const double rate = status.measuredSampleRate > 0 ? status.measuredSampleRate : outputRate;
  const double sinceRender =
      static_cast<double>(atHostNs - static_cast<int64_t>(status.lastRenderHost)) / 1e9;
  const int64_t heard = status.lastRenderSample +
                        timemath::roundedInt64(rate * (sinceRender - state_.outputLatencySeconds));
  const TransportClock& clock = state_.transportClock;
  if (!clock.isPlaying) return clock.anchorSeconds;
  return clock.anchorSeconds +
         static_cast<double>(std::max<int64_t>(0, heard - clock.anchorSampleTime)) /
             clock.sampleRate;
}

SyncOut* EngineRig::syncOut() const {
  // The sync output runs without MIDI too (it empties the renderer's ring);
  // only one with a MIDI output can send a panic.
  EngineSync& sync = engine_.sync();
  return sync.midiOutput() ? sync.syncOut() : nullptr;
}

void EngineRig::panic() {
  engine_.transport().stop();
  engine_.stage().stopSoundCheck(false);
  state_.pendingEntryIndex.reset();
  if (engine_.loops().vampOn()) engine_.loops().setVamp(std::nullopt, std::nullopt, false);
  if (state_.cycleEnabled) engine_.loops().setCycleEnabled(false);
  bool sent = false;
  if (SyncOut* out = syncOut()) {
    out->panicNow(midiPanicMessages());
    sent = true;
  }
  (void)context_.renderer->keyboard.push(
      KeyboardSynth::Event(KeyboardSynth::Event::Kind::allOff, 0, 0, context_.clock.nowNanos()));
  state_.panics += 1;
  if (sent) state_.midiPanics += 1;
  context_.appendLog(texts::engine::kStopAll);
}

void EngineRig::midiPanic() {
  SyncOut* out = syncOut();
  if (!out) {
    context_.appendLog(texts::engine::kMIDIPanicNotSent);
    return;
  }
  out->panicNow(midiPanicMessages());
  state_.midiPanics += 1;
  context_.appendLog(texts::engine::kMIDIPanic);
}

std::optional<std::string> EngineRig::selectActionsDestination(int64_t id,
                                                               const std::string& name) {
  SyncOut* out = syncOut();
  if (!out) return std::nullopt;
  const auto id32 = static_cast<int32_t>(static_cast<uint32_t>(id));
  return out->selectActionsDestination(id32, name);
}

void EngineRig::goToBar(int64_t bar) {
  const LoadedSong* loaded = context_.current.get();
  if (!loaded) return;
  const TempoMap& map = state_.song.tempoMap;
  // A bar past the song (even one near the integer limits) lands on its last
  // bar; one before the first lands on the first.
  const int64_t end = engine_.transport().endFrame();
  const int64_t endTick = map.tickAtFrame(end, state_.outputSampleRate);
  const int64_t lastIndex = map.barIndex(std::max<int64_t>(endTick - 1, 0));
  const int64_t index =
      std::clamp<int64_t>(timemath::saturatingSub(bar, map.firstBarNumber()), 0, lastIndex);
  engine_.transport().seek(map.tickAtBarIndex(index));
}

void EngineRig::perform(const RemoteAction& action) {
  using Kind = RemoteAction::Kind;
  EngineTransport& transport = engine_.transport();
  EngineLoops& loops = engine_.loops();
  switch (action.kind) {
    case Kind::selectSong:
      engine_.setlist().selectEntry(action.number, 0);
      break;
    case Kind::goToBar:
      goToBar(action.number);
      break;
    case Kind::click:
      state_.metronomeEnabled = action.flag;
      break;
    case Kind::jumpToPart:
      transport.jumpToPart(action.number);
      break;
    case Kind::vamp:
      if (!action.flag) {
        loops.setVamp(std::nullopt, std::nullopt, false);
      } else if (!loops.vampOn()) {
        // No part at the position: no vamp.
        if (const auto part = transport.currentPart()) loops.setVamp(part->id, std::nullopt, false);
      }
      break;
    case Kind::vampCount:
      loops.vampCurrentPart(action.count);
      break;
    case Kind::command:
      // Application commands run in the application, never here.
      break;
    case Kind::play:
      transport.play(std::nullopt);
      break;
    case Kind::stop:
      transport.stop();
      break;
    case Kind::toggle:
      transport.togglePlay();
      break;
    case Kind::top:
      transport.returnToStart();
      break;
    case Kind::nextSong:
      engine_.setlist().nextSong();
      break;
    case Kind::previousSong:
      engine_.setlist().previousSong();
      break;
    case Kind::panic:
      panic();
      break;
    case Kind::cancelJump:
      (void)transport.cancelJump();
      break;
    case Kind::midiPanic:
      midiPanic();
      break;
    case Kind::nextPart:
      transport.nextPart();
      break;
    case Kind::previousPart:
      transport.previousPart();
      break;
    case Kind::vampToggle:
      loops.toggleVamp();
      break;
  }
}

}  // namespace tavrin
