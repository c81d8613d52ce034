#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/ShowRig.h"

namespace tavrin {
namespace {

constexpr int64_t kFire = 96000;

// A status that plays entry 0's song with nothing crossfading.
TransportStatus playing() {
  TransportStatus status;
  status.isPlaying = true;
  return status;
}

// A status with the crossfade that fired at kFire mixing at `position`.
TransportStatus crossfading(double position, int64_t begun = 1, bool held = false) {
  TransportStatus status = playing();
  status.crossfadesBegun = begun;
  status.crossfadesEnded = begun - 1;
  status.retiringProgram = 7;
  status.retireFireSample = kFire;
  status.crossfadePosition = static_cast<float>(position);
  status.crossfadeHeld = held;
  return status;
}

// The crossfade number `count` ended at `position`.
TransportStatus ended(double position, int64_t count = 1) {
  TransportStatus status = playing();
  status.crossfadesBegun = count;
  status.crossfadesEnded = count;
  status.lastCrossfadeEndPosition = static_cast<float>(position);
  return status;
}

struct FaderRig : test::ShowRig {
  FaderRig() : test::ShowRig(3, 2) {
    install(Song::make(Uuid::random(), "First"), 0);
    fader().faderClock = [this] { return now; };
    fader().faderAfter = [this](double delay, std::function<void()> job) {
      delays.push_back(delay);
      jobs.push_back(std::move(job));
    };
  }
  EngineCrossfade& fader() { return engine->crossfade(); }
  int64_t word() const { return engine->context().renderer->crossfadeFader.load(); }
  size_t linesStartingWith(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : engine->log())
      if (line.substr(line.find("] ") + 2).rfind(text, 0) == 0) ++n;
    return n;
  }

  int64_t now = 5'000'000'000;
  std::vector<double> delays;
  std::vector<std::function<void()>> jobs;
};

// A hardware control resting at the left picks a running crossfade at 0.40
// up only within the window or when it passes the mix.
TEST(EngineCrossfadeFader, PickUpFromTheLeft) {
  FaderRig rig;
  // Learns the rest side: the control stood at the left.
  EXPECT_FALSE(rig.fader().moveCrossfadeFader(playing(), 0.05, true, std::nullopt));
  const TransportStatus x = crossfading(0.40);
  EXPECT_FALSE(rig.fader().moveCrossfadeFader(x, 0.80, true, std::nullopt));
  EXPECT_FALSE(rig.fader().moveCrossfadeFader(x, 0.60, true, std::nullopt));
  EXPECT_EQ(rig.word(), 0);
  EXPECT_TRUE(rig.fader().moveCrossfadeFader(x, 0.38, true, std::nullopt));
  EXPECT_TRUE(rig.logHas("Crossfade fader holds the X into Song 1"));
  EXPECT_EQ(rig.word(), TransportRenderer::faderValue(kFire, 0.38, false));
  // Held now: every move follows without another line.
  EXPECT_TRUE(rig.fader().moveCrossfadeFader(x, 0.90, true, std::nullopt));
  EXPECT_EQ(rig.linesStartingWith("Crossfade fader holds"), 1u);
}

TEST(EngineCrossfadeFader, PickUpWithinTheWindowAndMirroredFirstSight) {
  {
    FaderRig rig;
    EXPECT_FALSE(rig.fader().moveCrossfadeFader(playing(), 0.0, true, std::nullopt));
    EXPECT_TRUE(rig.fader().moveCrossfadeFader(crossfading(0.40), 0.42, true, std::nullopt));
  }
  {
    // First seen above the middle: this crossfade's travel is mirrored.
    FaderRig rig;
    const TransportStatus x = crossfading(0.40);
    EXPECT_FALSE(rig.fader().moveCrossfadeFader(x, 0.80, true, std::nullopt));
    EXPECT_TRUE(rig.fader().moveCrossfadeFader(x, 0.60, true, std::nullopt));
    EXPECT_EQ(rig.word(), TransportRenderer::faderValue(kFire, 0.40, false));
  }
}

// On-screen moves hold at once; release hands back with the let-go bit.
TEST(EngineCrossfadeFader, OnScreenHoldAndRelease) {
  FaderRig rig;
  EXPECT_TRUE(rig.fader().moveCrossfadeFader(crossfading(0.10), 0.70, false, 3));
  EXPECT_EQ(rig.word(), TransportRenderer::faderValue(kFire, 0.70, false));
  EXPECT_TRUE(rig.fader().releaseCrossfadeFader(crossfading(0.25, 1, true)));
  EXPECT_EQ(rig.word(), ((kFire + 2) << 17) | (int64_t{1} << 16) | 16384);
  EXPECT_TRUE(rig.logHas("Crossfade fader let go: the X finishes on its own"));
  EXPECT_FALSE(rig.fader().releaseCrossfadeFader(crossfading(0.30, 1, false)));
  EXPECT_EQ(rig.linesStartingWith("Crossfade fader let go"), 1u);
}

// Past its middle a crossfade leaves the fader at the other end; one cut
// short of it leaves the rest side; a stop brings it back to the left.
TEST(EngineCrossfadeFader, RestSideAlternates) {
  FaderRig rig;
  rig.fader().syncCrossfadeFader(crossfading(0.5));
  rig.fader().syncCrossfadeFader(ended(1.0));
  EXPECT_TRUE(rig.fader().faderRestsRight());
  const auto ready = rig.fader().crossfadeFaderState(playing());
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->phase, CrossfadeFaderState::Phase::ready);
  EXPECT_TRUE(ready->flipped);
  EXPECT_EQ(ready->fromTitle, "Song 1");
  EXPECT_EQ(ready->intoTitle, "Song 2");

  rig.fader().syncCrossfadeFader(crossfading(0.2, 2));
  rig.fader().syncCrossfadeFader(ended(0.3, 2));
  EXPECT_TRUE(rig.fader().faderRestsRight());

  TransportStatus stopped;
  stopped.crossfadesBegun = 2;
  stopped.crossfadesEnded = 2;
  EXPECT_FALSE(rig.fader().crossfadeFaderState(stopped));
  EXPECT_FALSE(rig.fader().faderRestsRight());
  EXPECT_FALSE(rig.fader().moveCrossfadeFader(stopped, 0.5, false, std::nullopt));
}

// A hardware launch inside the pause after a crossfade parks: one line per
// pause, the parked position shown, a deferred check at the pause's end.
TEST(EngineCrossfadeFader, HardwareLaunchParksDuringThePause) {
  FaderRig rig;
  rig.fader().syncCrossfadeFader(crossfading(0.5));
  rig.fader().syncCrossfadeFader(ended(0.2));
  rig.now += 500'000'000;
  const TransportStatus status = ended(0.2);
  EXPECT_FALSE(rig.fader().moveCrossfadeFader(status, 0.3, true, std::nullopt));
  EXPECT_FALSE(rig.fader().moveCrossfadeFader(status, 0.4, true, std::nullopt));
  EXPECT_EQ(rig.linesStartingWith("Crossfade fader parked"), 1u);
  EXPECT_TRUE(rig.logHas("Crossfade fader parked \u2014 0.5 s after the crossfade"));
  const auto shown = rig.fader().crossfadeFaderState(status);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->parked);
  EXPECT_DOUBLE_EQ(shown->position, 0.4);
  ASSERT_EQ(rig.delays.size(), 2u);
  EXPECT_NEAR(rig.delays.back(), 1.0, 1e-9);
  // The older check is stale; the newer one finds the renderer stopped.
  for (auto& job : rig.jobs) job();
  EXPECT_EQ(rig.word(), 0);
  // Below the threshold the park is dropped.
  EXPECT_FALSE(rig.fader().moveCrossfadeFader(status, 0.05, true, std::nullopt));
  EXPECT_FALSE(rig.fader().crossfadeFaderState(status)->parked);
}

TEST(EngineCrossfadeFader, MovesThatDoNothing) {
  FaderRig rig;
  for (const double to : {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), 0.05, 0.09}) {
    EXPECT_FALSE(rig.fader().moveCrossfadeFader(playing(), to, false, std::nullopt)) << to;
  }
  EXPECT_EQ(rig.word(), 0);
  EXPECT_EQ(rig.linesStartingWith("Crossfade fader"), 0u);
  // The last entry has nothing to crossfade into.
  rig.install(Song::make(Uuid::random(), "Last"), 2);
  EXPECT_FALSE(rig.fader().crossfadeFaderState(playing()));
  EXPECT_FALSE(rig.fader().moveCrossfadeFader(playing(), 0.5, false, std::nullopt));
}

}  // namespace
}  // namespace tavrin
