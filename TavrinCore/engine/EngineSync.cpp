// Sync out and in: the MIDI pieces and their threads, and timecode chase.
#include "TavrinCore/engine/EngineSync.h"

#include <fmt/format.h>

#include <algorithm>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/players/FormatClock.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

EngineSync::~EngineSync() {
  teardown();
}

void EngineSync::start() {
  MIDISystem& system = context_.options.midi ? *context_.options.midi : MIDISystem::shared();
  try {
    midiOut_ = std::make_unique<MIDISyncOutput>(system, texts::engine::kSyncSourceName);
  } catch (const std::exception& error) {
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kMIDIUnavailable), error.what()));
  }
  // Without MIDI the sender still empties the renderer's event ring.
  syncOut_ = std::make_unique<SyncOut>(midiOut_.get(), context_.clock);
  syncOut_->start(*context_.renderer);

  try {
    midiIn_ = std::make_unique<MIDISyncInput>(system);
  } catch (const std::exception& error) {
    context_.appendLog(
        fmt::format(fmt::runtime(texts::engine::kMIDIInputUnavailable), error.what()));
  }
  auto in = std::make_unique<SyncIn>(midiIn_.get(), context_.clock);
  in->setOnAction(actionHandler());
  in->start(*context_.renderer);
  syncIn_ = std::move(in);
}

std::function<void(const ChaseAction&)> EngineSync::actionHandler() {
  // The chase thread never touches the engine: each action becomes one block
  // on the main queue, which finds the engine (held weakly) or nothing.
  std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
  MainQueue& queue = context_.queue;
  return [weak, &queue](const ChaseAction& action) {
    queue.post([weak, action] {
      if (auto engine = weak.lock()) engine->sync().chase(action);
    });
  };
}

void EngineSync::teardown() {
  if (syncIn_) syncIn_->stop();
  if (syncOut_) syncOut_->stop();
}

SyncSettings::Input EngineSync::syncInputInForce() const {
  if (state_.setlist && state_.setlist->rig && state_.setlist->rig->syncIn)
    return *state_.setlist->rig->syncIn;
  return state_.song.sync.in;
}

SyncIn::Context EngineSync::syncInContext() const {
  SyncIn::Context context;
  context.settings = syncInputInForce();
  context.tempoMap = state_.song.tempoMap;
  context.timecode = state_.song.timecode;
  context.sampleRate = state_.outputSampleRate;
  context.ioBufferFrames = std::max<int64_t>(state_.ioBufferFrames, 1);
  if (const auto& loaded = context_.current) {
    context.songLengthFrames =
        std::max(state_.song.endFrame(state_.outputSampleRate, loaded->longestFrames),
                 loaded->longestFrames);
  }
  context.outputLatencySeconds = state_.outputLatencySeconds;
  context.inputChannels = state_.deviceInputChannels;
  if (context.settings.source != ChaseSource::off && context_.current) {
    context.entry = context_.current->entryIndex;
    if (context_.current->program) context.program = context_.current->program->id;
  }
  return context;
}

void EngineSync::updateSyncInContext() {
  if (syncIn_ && syncInputInForce().source != ChaseSource::off) syncIn_->update(syncInContext());
}

bool EngineSync::sent(int64_t dropped) {
  if (dropped == 0) {
    busyLogged_ = false;
    return true;
  }
  // Nothing the chase could not send is published or logged as done.
  if (!busyLogged_) {
    busyLogged_ = true;
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kRingFull), texts::engine::kChase));
  }
  return false;
}

void EngineSync::chase(const ChaseAction& action) {
  if (!context_.streamer || !context_.current) return;
  if (syncInputInForce().source == ChaseSource::off) return;
  const TransportStatus status = context_.renderer->readStatus();
  switch (action.kind) {
    case ChaseAction::Kind::locate:
    case ChaseAction::Kind::correct:
      chaseTo(action, status);
      return;
    case ChaseAction::Kind::stop:
      chaseStop(status);
      return;
    case ChaseAction::Kind::select:
    case ChaseAction::Kind::none:
      // Opening another entry needs the setlist's entry selection; until the
      // engine has it the master's entry is left for the operator to open.
      return;
  }
}

void EngineSync::chaseTo(const ChaseAction& action, const TransportStatus& status) {
  if (!engine_.graph().isEngineRunning()) {
    try {
      engine_.graph().startEngine();
    } catch (const std::exception&) {
      // The start logs its own failure; the action is still sent.
    }
  }
  const int64_t frames = std::max<int64_t>(status.lastRenderFrames, 1);
  const int64_t now = timemath::saturatingAdd(status.lastRenderSample, status.lastRenderFrames);
  const int64_t earliest =
      timemath::saturatingAdd(now, timemath::saturatingMul(leadBuffers, frames));
  ChaseAction moved = action;
  const bool late = moved.fireAt < earliest;
  if (late) {
    // Too late to fire where the master asked: fire at the earliest sample
    // and move the song frame by as much, so the song still meets the master.
    moved.songFrame =
        timemath::saturatingAdd(moved.songFrame, timemath::saturatingSub(earliest, moved.fireAt));
    moved.fireAt = earliest;
  }
  int64_t dropped = 0;
  const int64_t stageID = SyncIn::apply(
      *context_.renderer, *context_.streamer, context_.current->program.get(), status.isPlaying,
      static_cast<uint64_t>(std::max<int64_t>(context_.clock.nowNanos(), 0)), moved, &dropped);
  if (!sent(stageID == 0 ? std::max<int64_t>(dropped, 1) : dropped)) return;
  engine_.transport().noteCommandSent(status.callbacks);
  if (late) state_.lateChaseActions += 1;
  if (!status.isPlaying) {
    // Shown where the master is until the renderer takes the stage up.
    engine_.transport().setStoppedSongFrame(moved.songFrame);
    state_.isPlaying = true;
  }
  const double rate = state_.outputSampleRate;
  if (moved.kind == ChaseAction::Kind::locate) {
    context_.appendLog(fmt::format(
        fmt::runtime(texts::engine::kChaseLocate), moved.songFrame, moved.fireAt,
        formatClock(static_cast<double>(moved.songFrame) / rate),
        static_cast<double>(timemath::saturatingSub(moved.fireAt, now)) / rate * 1000.0));
  } else {
    double errorMs = 0.0;
    double driftPpm = 0.0;
    if (syncIn_) {
      const SyncIn::Status in = syncIn_->readStatus();
      errorMs = in.fittedErrorMs.value_or(0.0);
      driftPpm = in.chase.driftPpm.value_or(0.0);
    }
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kChaseCorrect), moved.songFrame,
                                   moved.fireAt, errorMs, driftPpm));
  }
}

void EngineSync::chaseStop(const TransportStatus& status) {
  if (status.isPlaying || state_.isPlaying) {
    engine_.transport().stop();
  } else {
    int64_t dropped = 0;
    SyncIn::apply(*context_.renderer, *context_.streamer, context_.current->program.get(), false,
                  static_cast<uint64_t>(std::max<int64_t>(context_.clock.nowNanos(), 0)),
                  ChaseAction::stop(), &dropped);
    if (!sent(dropped)) return;
    state_.isPlaying = false;
  }
  const std::string chaseState =
      syncIn_ ? std::string(label(syncIn_->readStatus().chase.state)) : texts::engine::kNoChase;
  context_.appendLog(fmt::format(fmt::runtime(texts::engine::kChaseStop), chaseState));
}

}  // namespace tavrin
