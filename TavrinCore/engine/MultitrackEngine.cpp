#include "TavrinCore/engine/MultitrackEngine.h"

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
  // The MIDI sync output and input, each left out (and logged) when the MIDI
  // system refuses it; the sender and chase threads run either way.
  sync_.start();
  // The keyboard sound starts enabled but unarmed: silent.
  settings_.applyKeyboardSoundGain();
  stage_.start();
  warp_.start();
  device_.refreshDeviceInfo();
  poll_.startTimer();
}

MultitrackEngine::~MultitrackEngine() {
  teardown();
}

void MultitrackEngine::teardown() {
  // Timers first, so nothing posted afterwards reaches a half-released engine.
  poll_.stopTimer();
  graph_.teardown();
  // Both threads hold the renderer: they end before it goes.
  sync_.teardown();
  warp_.teardown();
  if (context_.streamer) context_.streamer->stop();
}

}  // namespace tavrin
