#include "TavrinCore/shell/SelfTestRun.h"

#include <charconv>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/platform/Error.h"

namespace tavrin::app {

SelfTestRun::Hooks SelfTestRun::engineHooks(const std::shared_ptr<MultitrackEngine>& engine) {
  Hooks hooks;
  // The run holds the engine: it ends the process, never returning it.
  hooks.clickOn = [engine] { engine->settings().setMetronomeEnabled(true); };
  hooks.setLaunch = [engine](Quantization q) {
    const Quantization land = engine->state().landQuantization;
    engine->settings().setQuantization(q);
    // Launch and landing are asked for separately: keep the landing.
    engine->context().state.landQuantization = land;
  };
  hooks.setLand = [engine](Quantization q) { engine->context().state.landQuantization = q; };
  hooks.deviceSampleRate = [engine] { return engine->state().deviceSampleRate; };
  hooks.play = [engine] { engine->transport().play(std::nullopt); };
  hooks.log = [engine](const std::string& line) { engine->appendLog(line); };
  hooks.logLines = [engine] { return engine->log(); };
  return hooks;
}

uint64_t SelfTestRun::seed(SelfTest::Environment environment, std::time_t now) {
  if (const auto text = environment("TAVRIN_SELFTEST_SEED")) {
    uint64_t value = 0;
    const char* end = text->data() + text->size();
    const auto [at, error] = std::from_chars(text->data(), end, value);
    if (!text->empty() && error == std::errc() && at == end) return value;
  }
  return static_cast<uint64_t>(now);
}

SelfTestRun::SelfTestRun(MainQueue& queue, SelfTest::Settings settings, Hooks hooks, uint64_t seed)
    : queue_(queue), settings_(std::move(settings)), hooks_(std::move(hooks)), seed_(seed) {}

SelfTestRun::~SelfTestRun() {
  *alive_ = false;
}

void SelfTestRun::after(double seconds, std::function<void()> step) {
  std::weak_ptr<bool> alive = alive_;
  queue_.after(seconds, [alive, step = std::move(step)] {
    if (!alive.expired()) step();
  });
}

void SelfTestRun::start() {
  if (hooks_.turnOffAutosave) hooks_.turnOffAutosave();
  if (settings_.muteInverted && hooks_.muteInverted) hooks_.muteInverted();
  if (settings_.click && hooks_.clickOn) hooks_.clickOn();
  if (settings_.syncOut && hooks_.syncOutOn) hooks_.syncOutOn();
  if (settings_.launch && hooks_.setLaunch) hooks_.setLaunch(*settings_.launch);
  if (settings_.land && hooks_.setLand) hooks_.setLand(*settings_.land);
  startingRate_ = hooks_.deviceSampleRate ? hooks_.deviceSampleRate() : 0.0;
  after(0.0, [this] {
    switchRate();
    if (hooks_.play) hooks_.play();
    after(leadInSeconds, [this] {
      if (hooks_.resetPeakHold) hooks_.resetPeakHold();
      after(SelfTest::playSeconds(settings_.seconds), [this] { measure(); });
    });
  });
}

void SelfTestRun::switchRate() {
  if (!settings_.rate || !hooks_.setDeviceSampleRate) return;
  try {
    hooks_.setDeviceSampleRate(*settings_.rate);
  } catch (const Error& error) {
    if (hooks_.log) hooks_.log(SelfTest::rateSwitchFailed(error.what()));
  }
}

void SelfTestRun::measure() {
  if (hooks_.measurementLines && hooks_.log) {
    for (const auto& line : hooks_.measurementLines()) hooks_.log(line);
  }
  if (!hooks_.seekStress) {
    finish();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  hooks_.seekStress(seekIterations, seekSettle, seekDwell, seed_, [this, alive] {
    if (!alive.expired()) finish();
  });
}

void SelfTestRun::finish() {
  if (settings_.rate && startingRate_ > 0.0 && hooks_.setDeviceSampleRate) {
    try {
      hooks_.setDeviceSampleRate(startingRate_);
    } catch (const Error& error) {
      if (hooks_.log) hooks_.log(SelfTest::rateRestoreFailed(error.what()));
    }
  }
  std::string text;
  if (hooks_.logLines) {
    for (const auto& line : hooks_.logLines()) {
      if (!text.empty()) text += '\n';
      text += line;
    }
  }
  if (hooks_.print) hooks_.print(text + "\n");
  if (hooks_.exit) hooks_.exit(0);
}

}  // namespace tavrin::app
