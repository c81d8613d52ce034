// Play, stop and where the playhead is.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "TavrinCore/engine/EngineTransport.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

bool EngineTransport::pushCommand(const TransportCommand& command, const char* what) {
  if (context_.renderer->push(command)) {
    ringFullLogged_ = false;
    return true;
  }
  // Nothing is published or recorded as sent for a command that never
  // reached the renderer; one line says so until a command goes through.
  if (!ringFullLogged_) {
    ringFullLogged_ = true;
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kRingFull), what));
  }
  return false;
}

int64_t EngineTransport::safeLead(const TransportStatus& status) {
  return status.lastRenderSample + 2 * std::max<int64_t>(status.lastRenderFrames, 1);
}

int64_t EngineTransport::currentSongFrame() const {
  const TransportStatus status = context_.renderer->readStatus();
  if (status.isPlaying) {
    return std::max<int64_t>(0, status.anchorSongFrame + status.lastRenderSample +
                                    status.lastRenderFrames - status.anchorSample);
  }
  return stoppedSongFrame_;
}

int64_t EngineTransport::endFrame() const {
  if (!context_.current) return 0;
  return context_.current->song.endFrame(state_.outputSampleRate, context_.current->longestFrames);
}

bool EngineTransport::isCountingIn() const {
  const TransportStatus status = context_.renderer->readStatus();
  return !status.isPlaying && status.pendingPlayFireAt >= 0;
}

void EngineTransport::play(std::optional<bool> countIn) {
  if (!context_.current || state_.isPlaying) return;
  engine_.stage().stopSoundCheck(false);
  if (!engine_.graph().isEngineRunning()) {
    try {
      engine_.graph().startEngine();
    } catch (const std::exception&) {
      // The start reports its own failure; the play is still posted.
    }
  }
  if (state_.setStartHostNs == 0)
    state_.setStartHostNs = std::max<int64_t>(context_.clock.nowNanos(), 1);
  const int64_t hostTime = context_.clock.nowNanos();

  const Song& countInSong = context_.current->song;
  const int64_t position = currentSongFrame();
  const bool withCountIn = countIn.value_or(countInSong.countInBars >= 1 && position == 0);

  TransportCommand command(TransportCommand::Kind::play);
  command.hostTime = static_cast<uint64_t>(hostTime);
  const double rate = state_.outputSampleRate;
  if (withCountIn) {
    const TempoMap& map = context_.current->song.tempoMap;
    const int64_t tick = map.tickAtSeconds(static_cast<double>(position) / rate);
    const Meter meter = map.meter(tick);
    const double bpm = map.tempo(tick);
    const int64_t bars = std::max<int64_t>(countInSong.countInBars, 1);
    const int64_t beats =
        std::min<int64_t>(timemath::saturatingMul(bars, meter.numerator), INT32_MAX);
    const double beatFrames =
        60.0 / std::max(bpm, 1.0) * rate * 4.0 / static_cast<double>(meter.denominator);
    countInBeatSeconds_ = beatFrames / rate;
    const int64_t start =
        timemath::saturatingAdd(safeLead(context_.renderer->readStatus()),
                                timemath::roundedInt64(beatFrames * static_cast<double>(beats)));
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kCountIn), beats,
                                   timemath::roundedInt64(bpm), start));
    command.fireAt = start;
    command.countInBeats = static_cast<int32_t>(beats);
    command.countInBeatFrames = beatFrames;
    command.countInBeatsPerBar = static_cast<int32_t>(std::clamp<int64_t>(meter.numerator, 1, 64));
    command.countInGain = state_.metronomeLevel;
  }
  const TransportStatus status = context_.renderer->readStatus();
  if (!pushCommand(command, "play")) return;
  callbacksAtLastCommand_ = status.callbacks;
  state_.isPlaying = true;
}

void EngineTransport::stop() {
  const TransportStatus status = context_.renderer->readStatus();
  if (!state_.isPlaying && !status.isPlaying && status.pendingPlayFireAt < 0) return;
  TransportCommand command(TransportCommand::Kind::stop);
  command.hostTime = static_cast<uint64_t>(context_.clock.nowNanos());
  const int64_t callbacks = context_.renderer->readStatus().callbacks;
  if (!pushCommand(command, "stop")) return;
  callbacksAtLastCommand_ = callbacks;
  state_.isPlaying = false;
  engine_.poller().poll();
  engine_.warp().finishWarpSwapAtStop();
  const TransportStatus after = context_.renderer->readStatus();
  if (state_.pendingEntryIndex && after.pendingStageID == 0 &&
      !(context_.current && context_.current->entryIndex == state_.pendingEntryIndex)) {
    state_.pendingEntryIndex.reset();
  }
}

void EngineTransport::togglePlay() {
  if (state_.isPlaying || isCountingIn()) {
    stop();
  } else {
    play(std::nullopt);
  }
}

void EngineTransport::stageSeek(const LoadedSong& song, int64_t frame) {
  const auto stageID = context_.streamer->stage(0, *song.program, frame);
  if (!stageID) return;
  TransportCommand seek(TransportCommand::Kind::seek);
  seek.stageID = *stageID;
  seek.targetFrame = frame;
  seek.hostTime = static_cast<uint64_t>(context_.clock.nowNanos());
  if (pushCommand(seek, "seek")) {
    stoppedSongFrame_ = frame;
    callbacksAtLastCommand_ = context_.renderer->readStatus().callbacks;
  }
}

}  // namespace tavrin
