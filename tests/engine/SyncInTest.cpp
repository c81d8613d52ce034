#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "TavrinCore/engine/SyncIn.h"
#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/sync/LTCSynth.h"

namespace tavrin {
namespace {

constexpr double kRate = 48000;
constexpr int64_t kBlock = 512;

uint64_t hostAt(int64_t sample) {
  return static_cast<uint64_t>(std::llround(static_cast<double>(sample) * 1e9 / kRate)) +
         1'000'000'000;
}

// Plays scripted LTC into a SyncIn standing in for the input tap of a null
// device whose input and output share one sample clock: input sample n is
// output sample n. The master's song frame at sample n is n + masterStart.
struct LTCRig {
  TransportRenderer renderer{kRate};
  SyncIn sync;
  LTCSynth synth;
  std::vector<ChaseAction> actions;
  int64_t sample = 0;
  int64_t masterStart = 0;
  bool playing = false;
  int64_t anchorSample = 0;
  int64_t anchorSongFrame = 0;
  std::vector<float> buffer = std::vector<float>(kBlock);

  LTCRig(TimecodeRate masterRate, TimecodeRate songRate, int64_t start) : masterStart(start) {
    SyncIn::Context c;
    c.settings.source = ChaseSource::ltc;
    c.timecode = TimecodeDomain{songRate, songRate == TimecodeRate::fps25 ? 90000 : 108000};
    c.songLengthFrames = 180 * 48000;
    sync.update(c);
    synth.configure(TimecodeDomain{masterRate, masterRate == TimecodeRate::fps25 ? 90000 : 108000},
                    kRate, 0);
    sync.attach(renderer);
    sync.setOnAction([this](const ChaseAction& a) { actions.push_back(a); });
  }

  void publish() {
    TransportStatus t;
    t.isPlaying = playing;
    t.liveSet = playing ? 0 : -1;
    t.anchorSample = anchorSample;
    t.anchorSongFrame = anchorSongFrame;
    t.lastRenderSample = sample - kBlock;
    t.lastRenderFrames = static_cast<int32_t>(kBlock);
    t.lastRenderHost = hostAt(sample - kBlock);
    t.measuredSampleRate = kRate;
    renderer.status.write(t);
  }

  // `seconds` of blocks: the master's LTC, or silence.
  void run(double seconds, bool silent = false) {
    const auto blocks = static_cast<int64_t>(seconds * kRate) / kBlock;
    for (int64_t b = 0; b < blocks; ++b) {
      if (silent) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
      } else {
        synth.render(sample + masterStart, kBlock, 0.5f, buffer.data());
      }
      {
        RealtimeScope scope;
        sync.processInput(buffer.data(), kBlock, sample, hostAt(sample));
      }
      sample += kBlock;
      publish();
      sync.process(hostAt(sample));
    }
  }
};

TEST(SyncIn, LTCMasterBeforeTheOriginLocatesAtTheOriginSample) {
  LTCRig rig(TimecodeRate::fps25, TimecodeRate::fps25, -5 * 48000);
  rig.run(1.0);
  ASSERT_FALSE(rig.actions.empty());
  const ChaseAction first = rig.actions.front();
  ASSERT_TRUE(first.isLocate());
  EXPECT_EQ(first.songFrame, 0);
  EXPECT_NEAR(static_cast<double>(first.fireAt), 5 * 48000, 2);
  for (const ChaseAction& a : rig.actions) {
    EXPECT_TRUE(a.isLocate());
    EXPECT_NEAR(static_cast<double>(a.fireAt - a.songFrame), 5 * 48000, 2);
  }
  const SyncIn::Status s = rig.sync.readStatus();
  EXPECT_EQ(s.chase.locates, 1);
  EXPECT_EQ(s.chase.state, ChaseState::chasing);
  EXPECT_GT(s.ltcFramesDecoded, 20);
  EXPECT_FALSE(s.ltcRateMismatch);
  EXPECT_EQ(s.lastAction.rfind("locate → ", 0), 0u) << s.lastAction;
}

TEST(SyncIn, LTCLocksWhilePlayingThenFreewheelsAndStopsOnSilence) {
  LTCRig rig(TimecodeRate::fps25, TimecodeRate::fps25, 10 * 48000);
  rig.playing = true;
  rig.anchorSongFrame = 10 * 48000;
  rig.run(3.0);
  SyncIn::Status s = rig.sync.readStatus();
  EXPECT_TRUE(rig.actions.empty());
  EXPECT_EQ(s.chase.state, ChaseState::locked);
  ASSERT_TRUE(s.fittedErrorMs);
  EXPECT_LE(std::fabs(*s.fittedErrorMs), 1.0);
  ASSERT_TRUE(s.ltcSpeedPercent);
  EXPECT_NEAR(*s.ltcSpeedPercent, 100, 1);

  // Silence: freewheel after two frames, stop after 30 + 2 frames (1.28 s).
  rig.run(0.2, true);
  s = rig.sync.readStatus();
  EXPECT_TRUE(s.chase.freewheeling);
  EXPECT_TRUE(rig.actions.empty());
  rig.run(1.0, true);
  EXPECT_TRUE(rig.actions.empty());
  rig.run(0.2, true);
  ASSERT_EQ(rig.actions.size(), 1u);
  EXPECT_EQ(rig.actions[0], ChaseAction::stop());
  s = rig.sync.readStatus();
  EXPECT_EQ(s.chase.dropouts, 1);
  EXPECT_EQ(s.chase.state, ChaseState::waiting);
  EXPECT_EQ(s.lastAction, "stop");
}

TEST(SyncIn, ThirtyFrameLTCIntoATwentyFiveFrameSongHoldsWaiting) {
  LTCRig rig(TimecodeRate::fps30, TimecodeRate::fps25, 10 * 48000);
  rig.run(2.0);
  const SyncIn::Status s = rig.sync.readStatus();
  EXPECT_TRUE(s.ltcRateMismatch);
  EXPECT_EQ(s.ltcDetectedRate, TimecodeRate::fps30);
  EXPECT_EQ(s.chase.state, ChaseState::waiting);
  // 29.97 drop-frame against a 29.97 non-drop song is not a mismatch.
  LTCRig same(TimecodeRate::fps2997DF, TimecodeRate::fps2997NDF, 10 * 48000);
  same.run(1.0);
  EXPECT_FALSE(same.sync.readStatus().ltcRateMismatch);
}

TEST(SyncIn, SourceOffDrainsAndStaysOffline) {
  LTCRig rig(TimecodeRate::fps25, TimecodeRate::fps25, 0);
  SyncIn::Context c = rig.sync.currentContext();
  c.settings.source = ChaseSource::off;
  rig.sync.update(c);
  rig.run(1.0);
  EXPECT_TRUE(rig.actions.empty());
  EXPECT_EQ(rig.sync.readStatus().chase.state, ChaseState::offline);
}

TEST(SyncIn, StopJoinsTheChaseThread) {
  TransportRenderer renderer(kRate);
  SyncIn sync;
  sync.start(renderer);
  sync.start(renderer);  // a second start replaces the first thread
  sync.stop();
  sync.stop();
  EXPECT_EQ(sync.readStatus().actionsIssued, 0);
}

TEST(SyncIn, ApplySendsNothingWithoutAProgramOrAnAcceptedStaging) {
  TransportRenderer renderer(kRate);
  StemStreamer streamer(kRate);
  int64_t dropped = 0;
  EXPECT_EQ(SyncIn::apply(renderer, streamer, nullptr, false, 1, ChaseAction::locate(0, 100),
                          &dropped),
            0);
  auto program = streamer.addProgram(size_t{1});
  // Fill the request ring: the streamer is not running, nothing drains it.
  int64_t accepted = 0;
  for (int i = 0; i < 200; ++i) {
    accepted +=
        SyncIn::apply(renderer, streamer, program.get(), true, 1, ChaseAction::correct(0, 100),
                      &dropped) != 0;
  }
  EXPECT_GT(accepted, 0);
  EXPECT_EQ(dropped, 200 - accepted);
  EXPECT_EQ(SyncIn::describe(ChaseAction::select(2)), "select → song 3");
  EXPECT_EQ(SyncIn::describe(ChaseAction::correct(10, 20)), "correct → 10 @ 20");
}

}  // namespace
}  // namespace tavrin
