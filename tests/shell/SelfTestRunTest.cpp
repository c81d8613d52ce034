#include "TavrinCore/shell/SelfTestRun.h"

#include <gtest/gtest.h>

#include <map>

#include "TavrinCore/platform/Error.h"
#include "shell/HubRig.h"

namespace tavrin {
namespace {

// Every hook records when it ran (seconds after the start) and what it did.
struct Script {
  ManualHostClock clock{1'000'000'000};
  MainQueue queue{clock};
  std::vector<std::string> steps;
  std::vector<std::string> log;
  std::optional<int> exitStatus;
  std::string printed;
  std::function<void()> stressDone;
  std::vector<double> rates;
  bool refuseRate = false;

  std::string at(const std::string& what) const {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%.1f ", double(clock.nowNanos() - 1'000'000'000) / 1e9);
    return stamp + what;
  }

  app::SelfTestRun::Hooks hooks() {
    app::SelfTestRun::Hooks h;
    h.turnOffAutosave = [this] { steps.push_back(at("autosave off")); };
    h.syncOutOn = [this] { steps.push_back(at("sync out")); };
    h.clickOn = [this] { steps.push_back(at("click")); };
    h.deviceSampleRate = [] { return 48000.0; };
    h.setDeviceSampleRate = [this](double rate) {
      rates.push_back(rate);
      if (refuseRate) throw Error("The device refuses " + std::to_string(int(rate)) + " Hz");
    };
    h.play = [this] { steps.push_back(at("play")); };
    h.resetPeakHold = [this] { steps.push_back(at("peak reset")); };
    h.measurementLines = [this] {
      steps.push_back(at("measure"));
      return std::vector<std::string>{"Continuous play …", "Sync out: …"};
    };
    h.seekStress = [this](int n, double settle, double dwell, uint64_t seed, auto done) {
      steps.push_back(at("stress " + std::to_string(n) + " " + std::to_string(settle).substr(0, 3) +
                         " " + std::to_string(dwell).substr(0, 3) + " " + std::to_string(seed)));
      stressDone = done;
    };
    h.log = [this](const std::string& line) { log.push_back(line); };
    h.logLines = [this] { return log; };
    h.print = [this](const std::string& text) { printed += text; };
    h.exit = [this](int status) { exitStatus = status; };
    return h;
  }
};

TEST(SelfTestRun, PlaysWaitsMeasuresStressesPrintsAndExits) {
  struct Case {
    const char* name;
    SelfTest::Settings settings;
    bool refuse;
    std::vector<std::string> steps;
    std::vector<double> rates;
    std::vector<std::string> log;
  };
  SelfTest::Settings plain;
  SelfTest::Settings zero;
  zero.seconds = 0.0;
  zero.syncOut = true;
  zero.click = true;
  SelfTest::Settings rate;
  rate.rate = 44100.0;
  const std::vector<std::string> lines = {"Continuous play …", "Sync out: …"};
  const Case cases[] = {
      {"one second",
       plain,
       false,
       {"0.0 autosave off", "0.0 play", "0.5 peak reset", "1.5 measure", "1.5 stress 5 0.3 0.7 42"},
       {},
       lines},
      {"zero seconds, sync and click",
       zero,
       false,
       {"0.0 autosave off", "0.0 click", "0.0 sync out", "0.0 play", "0.5 peak reset",
        "0.5 measure", "0.5 stress 5 0.3 0.7 42"},
       {},
       lines},
      {"refused rate",
       rate,
       true,
       {"0.0 autosave off", "0.0 play", "0.5 peak reset", "1.5 measure", "1.5 stress 5 0.3 0.7 42"},
       {44100.0, 48000.0},
       {"Rate switch failed: The device refuses 44100 Hz", "Continuous play …", "Sync out: …",
        "Rate restore failed: The device refuses 48000 Hz"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Script script;
    script.refuseRate = c.refuse;
    app::SelfTestRun run(script.queue, c.settings, script.hooks(), 42);
    run.start();
    EXPECT_EQ(script.steps.front(), "0.0 autosave off") << "before anything changes";
    script.queue.advance(script.clock, 10.0);
    EXPECT_EQ(script.steps, c.steps);
    EXPECT_FALSE(script.exitStatus) << "the stress test is still running";
    ASSERT_TRUE(script.stressDone);
    script.stressDone();
    EXPECT_EQ(script.exitStatus, 0);
    EXPECT_EQ(script.rates, c.rates);
    EXPECT_EQ(script.log, c.log);
    std::string expected;
    for (const auto& line : c.log) expected += (expected.empty() ? "" : "\n") + line;
    EXPECT_EQ(script.printed, expected + "\n");
  }
}

TEST(SelfTestRun, TheSeedIsFixedOnlyByAWholeNumber) {
  struct Case {
    const char* value;
    uint64_t seed;
  };
  const Case cases[] = {{nullptr, 1700}, {"7", 7}, {"", 1700}, {" 7", 1700}, {"7s", 1700}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    static const char* current;
    current = c.value;
    auto env = [](const char*) -> std::optional<std::string> {
      return current ? std::optional<std::string>(current) : std::nullopt;
    };
    EXPECT_EQ(app::SelfTestRun::seed(env, 1700), c.seed);
  }
}

// On the engine: the run plays the show with its count-in and prints the
// engine's own log.
TEST(SelfTestRun, OnTheEnginePlaysAndPrintsItsLog) {
  test::HubRig rig;
  rig.hub->openFiles({rig.writeShow()});
  rig.showWindow();
  auto hooks = app::SelfTestRun::engineHooks(rig.content->engine());
  std::string printed;
  std::optional<int> status;
  hooks.print = [&](const std::string& text) { printed += text; };
  hooks.exit = [&](int s) { status = s; };
  SelfTest::Settings settings;
  settings.launch = Quantization::beat();
  settings.click = true;
  app::SelfTestRun run(rig.queue, settings, hooks, 1);
  run.start();
  EXPECT_EQ(rig.engine().state().launchQuantization, Quantization::beat());
  EXPECT_EQ(rig.engine().state().landQuantization, Quantization::off());
  EXPECT_TRUE(rig.engine().state().metronomeEnabled);
  rig.queue.runDue();
  EXPECT_TRUE(rig.engine().state().isPlaying);
  rig.queue.advance(rig.clock, 2.0);
  EXPECT_EQ(status, 0);
  EXPECT_NE(printed.find("Count-in: "), std::string::npos);
  EXPECT_EQ(printed.back(), '\n');
}

}  // namespace
}  // namespace tavrin
