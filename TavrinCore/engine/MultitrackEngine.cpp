#include "TavrinCore/engine/MultitrackEngine.h"

#include <fmt/format.h>

#include "TavrinCore/engine/Texts.h"

namespace tavrin {

std::shared_ptr<MultitrackEngine> MultitrackEngine::create(const HostClock& clock, MainQueue& queue,
                                                           Options options) {
  std::shared_ptr<MultitrackEngine> engine(new MultitrackEngine(clock, queue, std::move(options)));
  engine->start();
  return engine;
}

MultitrackEngine::MultitrackEngine(const HostClock& clock, MainQueue& queue, Options options)
    : context_(clock, queue, std::move(options)) {}

void MultitrackEngine::start() {
  // This build has no MIDI sequencer layer yet: the transport runs without
  // MIDI clock, MTC and song position out, and without MTC chase.
  appendLog(
      fmt::format(fmt::runtime(texts::engine::kMIDIUnavailable), texts::engine::kNoMIDISequencer));
  appendLog(fmt::format(fmt::runtime(texts::engine::kMIDIInputUnavailable),
                        texts::engine::kNoMIDISequencer));
  // The keyboard sound starts enabled but unarmed: silent.
  context_.renderer->keyboard.gain.store(0.0f);
  device_.refreshDeviceInfo();
  device_.observeDeviceList();
  poll_.startTimer();
}

MultitrackEngine::~MultitrackEngine() {
  teardown();
}

void MultitrackEngine::teardown() {
  // Timers first, so nothing posted afterwards reaches a half-released engine.
  poll_.stopTimer();
  device_.stopObserving();
  graph_.teardown();
  if (context_.streamer) context_.streamer->stop();
}

}  // namespace tavrin
