// Play, stop and where the playhead is.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "TavrinCore/engine/EngineTransport.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/song/QuantizedLines.h"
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

void EngineTransport::stageSeek(const LoadedSong& song, int64_t frame, bool quantized) {
  frame = std::max<int64_t>(frame, 0);
  int64_t fireAt = -1;
  if (quantized && state_.isPlaying && state_.launchQuantization.kind != Quantization::Kind::off) {
    if (const auto line = nextQuantizedFireSample(state_.launchQuantization)) fireAt = *line;
  }
  const auto stageID = context_.streamer->stage(0, *song.program, frame);
  if (!stageID) return;
  TransportCommand seek(TransportCommand::Kind::seek);
  seek.stageID = *stageID;
  seek.fireAt = fireAt;
  seek.targetFrame = frame;
  seek.hostTime = static_cast<uint64_t>(context_.clock.nowNanos());
  const int64_t callbacks = context_.renderer->readStatus().callbacks;
  if (pushCommand(seek, "seek")) {
    if (state_.isPlaying) {
      jumpRequest_ = PendingJump::Request{*stageID, static_cast<int32_t>(song.program->id), frame,
                                          fireAt, callbacks};
    } else {
      jumpRequest_.reset();
      stoppedSongFrame_ = frame;
    }
    callbacksAtLastCommand_ = callbacks;
  }
}

void EngineTransport::seek(int64_t toTick) {
  const TempoMap& map = context_.current ? context_.current->song.tempoMap : state_.song.tempoMap;
  const int64_t frame =
      timemath::roundedInt64(state_.outputSampleRate * map.seconds(std::max<int64_t>(toTick, 0)));
  if (context_.current && context_.streamer) {
    stageSeek(*context_.current, frame, true);
  } else {
    stoppedSongFrame_ = std::max<int64_t>(frame, 0);
  }
}

void EngineTransport::seek(int64_t bar, int64_t beat) {
  // TempoMap::tick counts bars below the first as the first and runs beats
  // past the bar on into the next bars.
  seek(state_.song.tempoMap.tick(bar, std::max<int64_t>(beat, 1), 0));
}

void EngineTransport::seekToSeconds(double seconds) {
  const double clamped = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
  const int64_t frame = timemath::roundedInt64(clamped * state_.outputSampleRate);
  if (context_.current && context_.streamer) {
    stageSeek(*context_.current, frame, true);
  } else {
    stoppedSongFrame_ = std::max<int64_t>(frame, 0);
  }
}

void EngineTransport::returnToStart() {
  if (context_.current && context_.streamer) {
    stageSeek(*context_.current, 0, true);
  } else {
    stoppedSongFrame_ = 0;
  }
}

std::optional<int64_t> EngineTransport::nextQuantizedFireSample(
    const Quantization& quantization) const {
  const TransportStatus status = context_.renderer->readStatus();
  if (!status.isPlaying) return std::nullopt;
  const int64_t earliest = safeLead(status);
  const int64_t songFrame =
      timemath::saturatingAdd(status.anchorSongFrame, earliest - status.anchorSample);
  Song song = state_.song;
  if (context_.current) song.tempoMap = context_.current->song.tempoMap;
  const int64_t end = endFrame();
  const auto line =
      QuantizedLines::nextFrame(songFrame, quantization, song, end, state_.outputSampleRate);
  if (!line) return std::nullopt;
  return timemath::saturatingAdd(status.anchorSample, *line - status.anchorSongFrame);
}

bool EngineTransport::isPending(const PendingJump::Request& request,
                                const TransportStatus& status) {
  if (!status.isPlaying || request.program != status.liveProgram) return false;
  if (status.pendingStageID == request.stageID) return true;
  return request.postedAtCallbacks + 1 >= status.callbacks &&
         status.pendingStageID < request.stageID && status.lastStageID < request.stageID;
}

bool EngineTransport::jumpWaiting(const TransportStatus& status) const {
  if (heldJump_) {
    const auto held = heldJump_->state(status);
    if (held == PendingJump::Held::State::waiting || held == PendingJump::Held::State::due)
      return true;
  }
  return jumpRequest_ && isPending(*jumpRequest_, status);
}

std::optional<PendingJump> EngineTransport::pendingJump() const {
  return PendingJump::resolve(jumpRequest_, heldJump_, context_.renderer->readStatus());
}

std::optional<double> EngineTransport::pendingJumpSeconds() const {
  const auto jump = pendingJump();
  if (!jump) return std::nullopt;
  if (!(state_.outputSampleRate > 0.0)) return 0.0;
  // Songs play as recorded here: played seconds are song seconds.
  return static_cast<double>(jump->targetFrame) / state_.outputSampleRate;
}

double EngineTransport::landingSeconds(double seconds) const {
  const double rate = state_.outputSampleRate;
  if (!context_.current || !context_.renderer->readStatus().isPlaying) return seconds;
  if (!(rate > 0.0)) return 0.0;
  int64_t frame = timemath::roundedInt64((std::isfinite(seconds) ? seconds : 0.0) * rate);
  if (state_.landQuantization.kind != Quantization::Kind::off) {
    const TempoMap& map = context_.current->song.tempoMap;
    const int64_t tick = map.tickAtSeconds(static_cast<double>(std::max<int64_t>(frame, 0)) / rate);
    frame = timemath::roundedInt64(rate * map.seconds(map.snap(tick, state_.landQuantization)));
  }
  return static_cast<double>(frame) / rate;
}

std::optional<NextJump> EngineTransport::nextJump(const TransportStatus& status,
                                                  bool reading) const {
  if (!context_.current) return std::nullopt;
  const TempoMap& map = context_.current->song.tempoMap;
  const double rate = std::max(state_.outputSampleRate, 1.0);
  const auto tickAt = [&](int64_t frame) {
    return map.tickAtSeconds(static_cast<double>(std::max<int64_t>(frame, 0)) / rate);
  };
  if (const auto jump = PendingJump::resolve(jumpRequest_, heldJump_, status)) {
    const int64_t fire =
        status.isPlaying && jump->fireAt >= 0
            ? timemath::saturatingAdd(status.anchorSongFrame, jump->fireAt - status.anchorSample)
            : currentSongFrame();
    return NextJump{NextJump::Kind::inSong, tickAt(fire), -1, tickAt(jump->targetFrame)};
  }
  return engine_.arming().plannedJump(reading);
}

std::optional<NextJump> EngineTransport::nextJump() const {
  return nextJump(context_.renderer->readStatus(), false);
}

bool EngineTransport::cancelJump() {
  const TransportStatus status = context_.renderer->readStatus();
  std::vector<int64_t> stages;
  if (jumpRequest_ && isPending(*jumpRequest_, status)) stages.push_back(jumpRequest_->stageID);
  if (stages.empty() && (!heldJump_ || heldJump_->state(status) == PendingJump::Held::State::gone))
    return false;
  for (const int64_t stage : stages) {
    TransportCommand cancel(TransportCommand::Kind::cancelSeek);
    cancel.stageID = stage;
    cancel.hostTime = static_cast<uint64_t>(context_.clock.nowNanos());
    // A refused withdrawal is no cancel: the jump still fires, so its record
    // stays and nothing is reported.
    if (!pushCommand(cancel, "cancel")) return false;
  }
  callbacksAtLastCommand_ = status.callbacks;
  jumpRequest_.reset();
  heldJump_.reset();
  jumpCancelsRequested_ += 1;
  context_.appendLog(texts::engine::kJumpCancelled);
  return true;
}

std::optional<std::pair<PendingJump::Request, bool>> EngineTransport::jumpToKeep(
    const TransportStatus& status) const {
  if (heldJump_ && status.isPlaying && heldJump_->jump.program == status.liveProgram) {
    const auto& restage = heldJump_->restage;
    const bool inFlight =
        status.lastStageID == restage.stageID ||
        (restage.program == heldJump_->jump.program &&
         (status.pendingStageID == restage.stageID ||
          (restage.postedAtCallbacks + 1 >= status.callbacks &&
           status.lastStageID < restage.stageID && status.pendingStageID < restage.stageID)));
    if (inFlight) return std::pair{heldJump_->jump, false};
  }
  if (jumpRequest_ && isPending(*jumpRequest_, status)) return std::pair{*jumpRequest_, true};
  return std::nullopt;
}

int64_t EngineTransport::requantizePendingJump(const PendingJump::Request& request,
                                               std::shared_ptr<const TransportConfig> config) {
  if (!context_.current || !context_.streamer || !context_.current->program) return 0;
  const TransportStatus status = context_.renderer->readStatus();
  const int64_t earliest = safeLead(status);
  int64_t fire = request.fireAt;
  bool moved = false;
  if (fire >= 0 && fire < earliest) {
    if (state_.launchQuantization.kind == Quantization::Kind::off) {
      fire = -1;
    } else {
      fire = nextQuantizedFireSample(state_.launchQuantization).value_or(-1);
    }
    moved = true;
  }
  const LoadedSong& song = *context_.current;
  const auto stageID =
      context_.streamer->stage(0, *song.program, request.targetFrame, std::move(config));
  if (!stageID) return 0;
  TransportCommand seek(TransportCommand::Kind::seek);
  seek.stageID = *stageID;
  seek.fireAt = fire;
  seek.targetFrame = request.targetFrame;
  seek.hostTime = static_cast<uint64_t>(context_.clock.nowNanos());
  seek.guideWord = -2;
  // A jump the ring refused is not kept: nothing is recorded or logged.
  if (!pushCommand(seek, "seek")) return 0;
  if (moved) context_.appendLog(texts::engine::kJumpKept);
  callbacksAtLastCommand_ = status.callbacks;
  jumpRequest_ = PendingJump::Request{*stageID, static_cast<int32_t>(song.program->id),
                                      request.targetFrame, fire, status.callbacks};
  return *stageID;
}

void EngineTransport::pollJumpCancels(const TransportStatus& status) {
  if (status.seekCancels != seekCancelsSeen_) {
    seekCancelsSeen_ = status.seekCancels;
    confirmedJumpCancels_ += 1;
  }
  if (status.lateSeekCancels != lateSeekCancelsSeen_) {
    lateSeekCancelsSeen_ = status.lateSeekCancels;
    context_.appendLog(texts::engine::kCancelTooLate);
  }
  // Records the renderer has taken, fired or passed are done with.
  if (jumpRequest_ && !isPending(*jumpRequest_, status)) jumpRequest_.reset();
  if (heldJump_ && heldJump_->state(status) == PendingJump::Held::State::gone) heldJump_.reset();
}

void EngineTransport::absorbTransportStatus(const TransportStatus& status) {
  EngineArming& arming = engine_.arming();
  if (!context_.current) {
    arming.clearSpentPartEnds();
    generationSeen_.reset();
    programSeen_.reset();
    return;
  }
  const bool seen = generationSeen_.has_value();
  const bool chainSeen = status.chainFires != arming.chainFiresSeen() &&
                         arming.armedChainStageID() != 0 &&
                         status.lastChainStageID == arming.armedChainStageID();
  const bool programChanged = seen && programSeen_ != status.liveProgram;
  const bool newGeneration = seen && generationSeen_ != status.generation;
  generationSeen_ = status.generation;
  programSeen_ = status.liveProgram;
  // A new timeline (a play, a seek) passes the part ends again; a chain of
  // the armed event (a loop-back or a part end's jump) does not.
  if (newGeneration && (!chainSeen || programChanged)) arming.clearSpentPartEnds();
}

int64_t EngineTransport::playheadTick() const {
  const TempoMap& map = context_.current ? context_.current->song.tempoMap : state_.song.tempoMap;
  return map.tickAtSeconds(static_cast<double>(currentSongFrame()) /
                           std::max(state_.outputSampleRate, 1.0));
}

std::optional<SongPart> EngineTransport::currentPart() const {
  return state_.song.part(playheadTick());
}

void EngineTransport::jumpToPart(const Uuid& id) {
  const auto part = state_.song.part(id);
  if (!part) return;
  if (state_.vampPartID && *state_.vampPartID != id && !state_.vampCount) {
    engine_.loops().assignVampPartID(id);
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kVampMoved), part->name));
  }
  seek(part->startTick);
}

void EngineTransport::jumpToPart(int64_t index) {
  const auto& parts = state_.song.parts;
  if (index < 0 || index >= static_cast<int64_t>(parts.size())) return;
  jumpToPart(parts[static_cast<size_t>(index)].id);
}

void EngineTransport::nextPart() {
  const auto& parts = state_.song.parts;
  const int64_t tick = playheadTick();
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].startTick > tick) {
      jumpToPart(static_cast<int64_t>(i));
      return;
    }
  }
}

void EngineTransport::previousPart() {
  const auto& parts = state_.song.parts;
  if (parts.empty()) return;
  const int64_t tick = playheadTick();
  const int64_t denominator = std::max<int64_t>(state_.song.tempoMap.meter(tick).denominator, 1);
  const int64_t grace = 3840 / denominator;
  for (size_t i = parts.size(); i-- > 0;) {
    if (parts[i].startTick < timemath::saturatingSub(tick, grace)) {
      jumpToPart(static_cast<int64_t>(i));
      return;
    }
  }
  jumpToPart(int64_t{0});
}

}  // namespace tavrin
