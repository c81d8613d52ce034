#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/transport/ChaseController.h"

namespace tavrin {
namespace {

constexpr double kRate = 48000;
constexpr int64_t kFrame25 = 1920;           // output samples per 25 fps frame
constexpr int64_t kBar = 96000;              // one 4/4 bar at 120 BPM
constexpr int64_t kSong = 180 * 48000;       // three minutes
constexpr uint64_t kTicksPerSample = 20833;  // host ticks are nanoseconds

SyncSettings::Input ltcInput() {
  SyncSettings::Input in;
  in.source = ChaseSource::ltc;
  return in;
}

// A transport that has rendered up to `now` (exclusive).
ChaseContext contextAt(int64_t now, bool playing) {
  ChaseContext c;
  c.sampleRate = kRate;
  c.ioBufferFrames = 512;
  c.songLengthFrames = kSong;
  c.transport.isPlaying = playing;
  c.transport.liveSet = playing ? 0 : -1;
  c.transport.lastRenderSample = now - 512;
  c.transport.lastRenderFrames = 512;
  c.transport.lastRenderHost = 1;
  return c;
}

ChaseObservation reading(double songFrame, int64_t outputSample, int64_t frameCount = 100) {
  ChaseObservation o;
  o.songFrame = songFrame;
  o.outputSample = outputSample;
  o.hostTime = static_cast<uint64_t>(outputSample) * kTicksPerSample;
  o.running = true;
  o.masterFrameCount = frameCount;
  o.masterRate = TimecodeRate::fps25;
  return o;
}

TEST(ChaseController, MasterBeforeTheOriginLocatesAtTheOriginSample) {
  ChaseController chase(ltcInput());
  EXPECT_EQ(chase.status().state, ChaseState::waiting);
  ChaseAction action;
  const ChaseObservation early = reading(-12 * kRate, 0);
  const ChaseContext stopped = contextAt(512, false);
  {
    RealtimeScope scope;
    // 12 s before the song: too far ahead to schedule; nothing yet.
    action = chase.observe(early, stopped);
  }
  EXPECT_EQ(action, ChaseAction::none());
  EXPECT_EQ(chase.status().state, ChaseState::waiting);

  // 5 s before the song: the transport is started where the master reaches
  // song frame 0.
  action = chase.observe(reading(-5 * kRate, 7 * 48000, 101), contextAt(7 * 48000 + 512, false));
  EXPECT_EQ(action, ChaseAction::locate(0, 12 * 48000));
  EXPECT_EQ(chase.status().state, ChaseState::chasing);
  EXPECT_EQ(chase.status().locates, 1);
  EXPECT_EQ(chase.status().pendingKind, 1);
}

// Plays a master whose clock runs `ppm` fast against a transport that plays
// from song frame 0 at output sample 0, carrying out every correction when it
// fires. Returns the actions issued.
struct ChaseRun {
  std::vector<ChaseAction> actions;
  // The local song frame each action fires on.
  std::vector<int64_t> localAtFire;
  std::vector<ChaseState> states;
};

ChaseRun follow(ChaseController& chase, double ppm, double initialError, int64_t seconds) {
  ChaseRun run;
  int64_t anchorSample = 0;
  int64_t anchorSongFrame = 0;
  std::optional<ChaseAction> pending;
  int64_t frame = 0;
  for (int64_t sample = kFrame25; sample < seconds * 48000; sample += kFrame25, ++frame) {
    ChaseContext c = contextAt(sample + 512, true);
    if (pending && pending->fireAt <= sample) {
      anchorSample = pending->fireAt;
      anchorSongFrame = pending->songFrame;
      c.transport.lastFireSample = pending->fireAt;
      pending.reset();
    }
    c.transport.anchorSample = anchorSample;
    c.transport.anchorSongFrame = anchorSongFrame;
    const double master = initialError + static_cast<double>(sample) * (1 + ppm * 1e-6);
    ChaseAction action = chase.observe(reading(master, sample, frame), c);
    if (action.kind == ChaseAction::Kind::correct) {
      pending = action;
    }
    if (action != ChaseAction::none()) {
      run.actions.push_back(action);
      run.localAtFire.push_back(anchorSongFrame + (action.fireAt - anchorSample));
    }
    run.states.push_back(chase.status().state);
  }
  return run;
}

TEST(ChaseController, LocksWithinTheDriftThreshold) {
  struct Case {
    double error;
    size_t corrections;
  };
  // 1 ms at 48 kHz is 48 frames: within it the chase locks without touching
  // the transport; beyond it one correction brings it in.
  for (const Case& k : {Case{48, 0}, Case{-48, 0}, Case{0, 0}, Case{60, 1}, Case{-500, 1}}) {
    ChaseController chase(ltcInput());
    SyncSettings::Input in = ltcInput();
    in.correction = Quantization::off();
    chase.setSettings(in);
    ChaseRun run = follow(chase, 0, k.error, 3);
    EXPECT_EQ(run.actions.size(), k.corrections) << k.error;
    if (k.corrections > 0) {
      EXPECT_EQ(run.states[4], ChaseState::chasing) << k.error;
    }
    EXPECT_EQ(run.states.back(), ChaseState::locked) << k.error;
  }
}

TEST(ChaseController, FastMasterIsCorrectedOnBarLines) {
  ChaseController chase(ltcInput());
  ChaseRun run = follow(chase, 500, 0, 60);
  ASSERT_GE(run.actions.size(), 2u);
  for (size_t i = 0; i < run.actions.size(); ++i) {
    const ChaseAction& a = run.actions[i];
    ASSERT_EQ(a.kind, ChaseAction::Kind::correct);
    EXPECT_EQ(run.localAtFire[i] % kBar, 0) << a.fireAt;
    // The target is where the master will be at the fire sample.
    EXPECT_NEAR(static_cast<double>(a.songFrame), static_cast<double>(a.fireAt) * 1.0005, 4.0);
  }
  EXPECT_EQ(chase.status().corrections, static_cast<int64_t>(run.actions.size()));
  EXPECT_EQ(chase.status().locates, 0);
  ASSERT_TRUE(chase.status().driftPpm);
  EXPECT_NEAR(*chase.status().driftPpm, 500, 25);
}

TEST(ChaseController, LargeErrorsRelocateOnlyWhenTwoInARow) {
  ChaseController chase(ltcInput());
  ChaseContext c = contextAt(96512, true);
  c.transport.anchorSample = 0;
  // 1,920 frames is the 40 ms threshold itself: no locate.
  EXPECT_EQ(chase.observe(reading(96000 + 1920, 96000, 50), c), ChaseAction::none());
  EXPECT_EQ(chase.observe(reading(97920 + 1920, 97920, 51), c), ChaseAction::none());
  // One outlier, then a normal reading: nothing.
  EXPECT_EQ(chase.observe(reading(99840 + 5000, 99840, 52), c), ChaseAction::none());
  EXPECT_EQ(chase.observe(reading(101760, 101760, 53), c), ChaseAction::none());
  EXPECT_EQ(chase.status().locates, 0);
  // Two in a row: one locate.
  EXPECT_EQ(chase.observe(reading(103680 + 5000, 103680, 54), c), ChaseAction::none());
  ChaseAction a = chase.observe(reading(105600 + 5000, 105600, 55), c);
  EXPECT_TRUE(a.isLocate());
  EXPECT_EQ(chase.status().locates, 1);
  // Beyond the song's end while playing: stop at the second large error.
  ChaseController end(ltcInput());
  EXPECT_EQ(end.observe(reading(kSong + 10.0, 96000, 60), c), ChaseAction::none());
  EXPECT_EQ(end.observe(reading(kSong + 1930.0, 97920, 61), c), ChaseAction::stop());
}

TEST(ChaseController, SilenceFreewheelsThenStops) {
  SyncSettings::Input in = ltcInput();
  in.freewheelFrames = 30;
  ChaseController chase(in);
  ChaseContext c = contextAt(96512, true);
  ChaseObservation o = reading(96000, 96000);
  o.hostTime = 1'000'000'000;
  chase.observe(o, c);
  EXPECT_TRUE(chase.status().masterRunning);
  const uint64_t frame = 40'000'000;  // 40 ms at 25 fps
  EXPECT_EQ(chase.tick(o.hostTime + 2 * frame, c), ChaseAction::none());
  EXPECT_FALSE(chase.status().freewheeling);
  EXPECT_EQ(chase.tick(o.hostTime + 2 * frame + 1, c), ChaseAction::none());
  EXPECT_TRUE(chase.status().freewheeling);
  EXPECT_FALSE(chase.status().masterRunning);
  // freewheelFrames + 2 frames = 1.28 s.
  EXPECT_EQ(chase.tick(o.hostTime + 32 * frame, c), ChaseAction::none());
  EXPECT_EQ(chase.tick(o.hostTime + 32 * frame + 1, c), ChaseAction::stop());
  EXPECT_EQ(chase.status().dropouts, 1);
  EXPECT_EQ(chase.status().state, ChaseState::waiting);
  EXPECT_FALSE(chase.status().freewheeling);
  // With the transport stopped and nothing pending, a dropout does not stop.
  ChaseController idle(in);
  ChaseContext stopped = contextAt(512, false);
  idle.observe(reading(-20 * kRate, 0), stopped);
  EXPECT_EQ(idle.tick(32 * frame + 1, stopped), ChaseAction::none());
  EXPECT_EQ(idle.status().dropouts, 1);
}

TEST(ChaseController, StoppedMasterStopsAPlayingTransport) {
  ChaseController chase(ltcInput());
  ChaseObservation full = reading(96000, 96000);
  full.running = false;
  EXPECT_EQ(chase.observe(full, contextAt(96512, true)), ChaseAction::stop());
  EXPECT_EQ(chase.status().state, ChaseState::waiting);
  EXPECT_EQ(chase.observe(full, contextAt(96512, false)), ChaseAction::none());
}

TEST(ChaseController, RefusesReadingsWhoseArithmeticLeavesSixtyFourBits) {
  ChaseController chase(ltcInput());
  struct Case {
    double songFrame;
    int64_t outputSample;
    bool playing;
  };
  for (const Case& k : {Case{1e30, 0, false}, Case{NAN, 0, false}, Case{-1e300, 0, false},
                        Case{-1e18, INT64_MAX - 10, false}, Case{100, INT64_MIN + 5, false}}) {
    ChaseContext c = contextAt(512, k.playing);
    EXPECT_FALSE(chase.observe(reading(k.songFrame, k.outputSample), c).isLocate())
        << k.songFrame << " " << k.outputSample;
  }
  EXPECT_GE(chase.status().refusedReadings, 2);
  ChaseContext far = contextAt(INT64_MAX - 100, true);
  EXPECT_EQ(ChaseController::nextLineSample(far, Quantization::bar(), INT64_MAX - 50),
            std::nullopt);
}

TEST(ChaseController, TwoReadingsInAnotherStretchSelectIt) {
  std::vector<TimecodePlan::Stretch> stretches{{0, 25 * 3600, 25 * 180, 50, TimecodeRate::fps25},
                                               {1, 25 * 7200, 25 * 180, 50, TimecodeRate::fps25}};
  ChaseController chase(ltcInput());
  ChaseContext c = contextAt(512, false);
  c.stretches = &stretches;
  c.entry = 0;
  EXPECT_EQ(chase.observe(reading(0, 0, 25 * 7200 + 10), c), ChaseAction::none());
  EXPECT_EQ(chase.observe(reading(0, 1920, 25 * 7200 + 11), c), ChaseAction::select(1));
  EXPECT_EQ(chase.status().selects, 1);
  // Until the engine switches (at most 5 s), readings wait.
  EXPECT_EQ(chase.observe(reading(0, 3840, 25 * 7200 + 12), c), ChaseAction::none());
}

TEST(ChaseController, SourceOffIsOfflineAndResetKeepsIt) {
  ChaseController chase;
  EXPECT_EQ(chase.status().state, ChaseState::offline);
  chase.reset();
  EXPECT_EQ(chase.status().state, ChaseState::offline);
  EXPECT_EQ(chase.observe(reading(0, 0), contextAt(512, false)), ChaseAction::none());
  EXPECT_EQ(chase.status().observations, 0);
  chase.setSettings(ltcInput());
  EXPECT_EQ(chase.status().state, ChaseState::waiting);
  EXPECT_STREQ(label(ChaseState::locked), "Locked");
}

}  // namespace
}  // namespace tavrin
