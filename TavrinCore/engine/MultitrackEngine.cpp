#include "TavrinCore/engine/MultitrackEngine.h"

#include <fmt/format.h>

#include <chrono>

#include "TavrinCore/engine/EngineSettings.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/TimeOfDay.h"

namespace tavrin {

namespace {

uint32_t sequenceFromTimeOfDay() {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  return static_cast<uint32_t>(seconds) & 0x7FFFFFFFu;
}

}  // namespace

std::shared_ptr<MultitrackEngine> MultitrackEngine::create(const HostClock& clock, MainQueue& queue,
                                                           Options options) {
  std::shared_ptr<MultitrackEngine> engine(new MultitrackEngine(clock, queue, std::move(options)));
  engine->start();
  return engine;
}

MultitrackEngine::MultitrackEngine(const HostClock& clock, MainQueue& queue, Options options)
    : clock_(clock),
      queue_(queue),
      log_(options.timeOfDay ? std::move(options.timeOfDay) : std::function(timeOfDayMillis)),
      renderer_(std::make_unique<TransportRenderer>(48000.0)) {
  state_.stageMessageSequence = options.stageMessageSequence.value_or(sequenceFromTimeOfDay());
  manualStemReader_ = options.manualStemReader;
}

void MultitrackEngine::start() {
  // This build has no MIDI sequencer layer yet: the transport runs without
  // MIDI clock, MTC and song position out, and without MTC chase.
  appendLog(
      fmt::format(fmt::runtime(texts::engine::kMIDIUnavailable), texts::engine::kNoMIDISequencer));
  appendLog(fmt::format(fmt::runtime(texts::engine::kMIDIInputUnavailable),
                        texts::engine::kNoMIDISequencer));
  // The keyboard sound starts enabled but unarmed: silent.
  renderer_->keyboard.gain.store(0.0f);
  refreshDeviceInfo();
  std::weak_ptr<MultitrackEngine> weak = weak_from_this();
  pollTimer_ = queue_.every(pollInterval, [weak] {
    if (auto engine = weak.lock(); engine && engine->hasSong()) engine->poll();
  });
}

MultitrackEngine::~MultitrackEngine() {
  teardown();
}

void MultitrackEngine::teardown() {
  // Timers first, so nothing posted afterwards reaches a half-released engine.
  if (pollTimer_) queue_.cancel(*pollTimer_);
  pollTimer_.reset();
  // No callback may run the renderer once the graph is gone, and the reader
  // must be stopped before the rings it fills go.
  graph_.reset();
  engineRunning_ = false;
  if (streamer_) streamer_->stop();
}

void MultitrackEngine::appendLog(const std::string& message) {
  log_.append(message, nullptr);
}

std::optional<int64_t> MultitrackEngine::endTick(std::string_view parsing) const {
  return EngineSettings::endTick(parsing, state_.song.tempoMap);
}

void MultitrackEngine::setQuantization(Quantization quantization) {
  EngineSettings::setQuantization(state_, quantization);
}

void MultitrackEngine::setShowQuantization(Quantization quantization) {
  EngineSettings::setShowQuantization(state_, quantization);
}

void MultitrackEngine::sendStageMessage(const std::string& text, std::optional<Uuid> target,
                                        std::optional<int64_t> forBars) {
  (void)forBars;  // an expiry needs a current song, and none is current yet
  state_.messageExpiry.reset();
  state_.stageMessageSequence = (state_.stageMessageSequence + 1) & 0x7FFFFFFFu;
  StageMessage message;
  message.text = StageMessage::clean(text);
  message.target = target;
  message.sequence = state_.stageMessageSequence;
  state_.stageMessage = message;
  if (message.text.empty()) {
    appendLog(texts::engine::kStageMessageCleared);
    return;
  }
  std::string receiver = texts::engine::kEveryone;
  if (target && state_.setlist) {
    for (const auto& player : state_.setlist->players) {
      if (player.id != *target) continue;
      try {
        if (auto name = json::Reader(player.fields).optString("name")) receiver = *name;
      } catch (const std::exception&) {
        // A player without a readable name is addressed as everyone.
      }
    }
  }
  appendLog(fmt::format(fmt::runtime(texts::engine::kStageMessageTo), receiver, message.text));
}

void MultitrackEngine::clearStageMessage() {
  if (state_.stageMessage && !state_.stageMessage->text.empty()) {
    sendStageMessage("", std::nullopt, std::nullopt);
  }
}

}  // namespace tavrin
