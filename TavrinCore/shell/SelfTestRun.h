#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/shell/SelfTest.h"
#include "TavrinCore/timebase/Quantization.h"

namespace tavrin {

class MultitrackEngine;

namespace app {

// The scripted self-test: prepares the engine, plays, waits, measures, runs
// the seek stress test, prints the engine log and ends the process with
// status 0. Each step waits for the one before on the main queue, so the
// engine's timers and threads go on meanwhile. What the engine offers goes
// through the hooks; a hook left unset is a step skipped. Main thread only.
class SelfTestRun {
 public:
  static constexpr double leadInSeconds = 0.5;
  static constexpr int seekIterations = 5;
  static constexpr double seekSettle = 0.3;
  static constexpr double seekDwell = 0.7;

  struct Hooks {
    // Preparation. The song change for sync out must not reach the song file:
    // autosave goes off first.
    std::function<void()> turnOffAutosave;
    std::function<void()> muteInverted;
    std::function<void()> clickOn;
    std::function<void()> syncOutOn;
    std::function<void(Quantization)> setLaunch;
    std::function<void(Quantization)> setLand;
    std::function<double()> deviceSampleRate;
    // The sequence. The rate switch throws Error when the device refuses.
    std::function<void(double)> setDeviceSampleRate;
    std::function<void()> play;
    std::function<void()> resetPeakHold;
    // The two measurement lines (play, sync out), formatted by SelfTest.
    std::function<std::vector<std::string>()> measurementLines;
    // Runs the seek stress test (it logs its own lines) and calls done.
    std::function<void(int, double, double, uint64_t, std::function<void()>)> seekStress;
    std::function<void(const std::string&)> log;
    std::function<std::vector<std::string>()> logLines;
    // The end: the whole log to standard output, then the process ends.
    std::function<void(const std::string&)> print;
    std::function<void(int)> exit;
  };

  // The hooks main's engine can serve: play, click, quantizations, the rate it
  // runs at and the log.
  static Hooks engineHooks(const std::shared_ptr<MultitrackEngine>& engine);
  // $TAVRIN_SELFTEST_SEED when it is a whole number, else the time in seconds.
  static uint64_t seed(SelfTest::Environment environment, std::time_t now);

  SelfTestRun(MainQueue& queue, SelfTest::Settings settings, Hooks hooks, uint64_t seed);
  ~SelfTestRun();
  SelfTestRun(const SelfTestRun&) = delete;
  SelfTestRun& operator=(const SelfTestRun&) = delete;

  // Prepares the engine and starts the sequence; returns at once.
  void start();

 private:
  void after(double seconds, std::function<void()> step);
  void switchRate();
  void measure();
  void finish();

  MainQueue& queue_;
  SelfTest::Settings settings_;
  Hooks hooks_;
  uint64_t seed_;
  double startingRate_ = 0.0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
}  // namespace tavrin
