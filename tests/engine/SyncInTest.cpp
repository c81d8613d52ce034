#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "TavrinCore/engine/SyncIn.h"
#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/sync/LTCSynth.h"
#include "TavrinCore/sync/MIDISync.h"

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
  int64_t lastFire = -1;
  std::vector<float> buffer = std::vector<float>(kBlock);
  AudioInputTap::Handler tap = sync.tapHandler();

  // A correction the transport carries out when its fire sample comes.
  std::optional<ChaseAction> pending;
  std::vector<int64_t> localAtFire;

  LTCRig(TimecodeRate masterRate, TimecodeRate songRate, int64_t start, double ppm = 0)
      : masterStart(start) {
    SyncIn::Context c;
    c.settings.source = ChaseSource::ltc;
    c.timecode = TimecodeDomain{songRate, songRate == TimecodeRate::fps25 ? 90000 : 108000};
    c.songLengthFrames = 180 * 48000;
    sync.update(c);
    // A master running fast by `ppm` lays its frames at a lower rate on our clock.
    synth.configure(TimecodeDomain{masterRate, masterRate == TimecodeRate::fps25 ? 90000 : 108000},
                    kRate / (1 + ppm * 1e-6), 0);
    sync.attach(renderer);
    sync.setOnAction([this](const ChaseAction& a) {
      actions.push_back(a);
      if (a.kind == ChaseAction::Kind::correct) {
        pending = a;
        localAtFire.push_back(anchorSongFrame + (a.fireAt - anchorSample));
      }
    });
  }

  void publish() {
    TransportStatus t;
    if (pending && pending->fireAt <= sample) {
      anchorSample = pending->fireAt;
      anchorSongFrame = pending->songFrame;
      lastFire = pending->fireAt;
      pending.reset();
    }
    t.lastFireSample = lastFire;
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
        tap(buffer.data(), kBlock, sample, hostAt(sample));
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

TEST(SyncIn, FastLTCMasterIsCorrectedOnBarLines) {
  LTCRig rig(TimecodeRate::fps25, TimecodeRate::fps25, 48000, 500);
  rig.playing = true;
  rig.anchorSongFrame = 48000;
  rig.run(40.0);
  ASSERT_GE(rig.actions.size(), 2u);
  for (size_t i = 0; i < rig.actions.size(); ++i) {
    ASSERT_EQ(rig.actions[i].kind, ChaseAction::Kind::correct);
    // On a bar line of the song (a bar is 2 s at 120 BPM).
    EXPECT_EQ(rig.localAtFire[i] % 96000, 0);
    // Where the master stands at the fire sample.
    EXPECT_NEAR(static_cast<double>(rig.actions[i].songFrame),
                static_cast<double>(48000 + rig.actions[i].fireAt) * 1.0005, 8);
  }
  const SyncIn::Status s = rig.sync.readStatus();
  EXPECT_EQ(s.chase.locates, 0);
  ASSERT_TRUE(s.chase.driftPpm);
  EXPECT_NEAR(*s.chase.driftPpm, 500, 50);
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

// MTC at 25 fps from a desk through the in-process MIDI loopback; the song's
// origin is 01:00:00:00.
struct MTCRig {
  ManualHostClock clock{1'000'000'000};
  LoopbackMIDISystem system{clock};
  MIDISyncInput input{system};
  TransportRenderer renderer{kRate};
  SyncIn sync{&input};
  std::vector<ChaseAction> actions;
  MIDIEndpointRef desk = 0;
  bool playing = false;

  MTCRig() {
    system.addDevice("Desk", {"Desk MTC"}, {"Desk In"});
    desk = system.endpointNamed("Desk", "Desk MTC");
    EXPECT_TRUE(input.connect(MIDISystem::stableID("Desk", "Desk MTC")));
    SyncIn::Context c;
    c.settings.source = ChaseSource::mtc;
    c.timecode = TimecodeDomain{TimecodeRate::fps25, 90000};
    c.songLengthFrames = 180 * 48000;
    sync.update(c);
    sync.attach(renderer);
    sync.setOnAction([this](const ChaseAction& a) { actions.push_back(a); });
  }

  void publishAt(int64_t sample) {
    TransportStatus t;
    t.isPlaying = playing;
    t.liveSet = playing ? 0 : -1;
    t.lastRenderSample = sample - kBlock;
    t.lastRenderFrames = static_cast<int32_t>(kBlock);
    t.lastRenderHost = hostAt(sample - kBlock);
    t.measuredSampleRate = kRate;
    renderer.status.write(t);
  }

  // Quarter frames of the master from timecode frame `first` on, for `frames`
  // frames; the master's frame f is at output sample (f − 90000) / 25 s
  // + `lead` (the master `lead` samples before the song).
  void play(int64_t first, int64_t frames, int64_t lead) {
    for (int64_t f = first; f < first + frames; f += 2) {
      const Timecode tc = Timecode::fromFrameCount(f, TimecodeRate::fps25);
      for (int piece = 0; piece < 8; ++piece) {
        const int64_t sample = (f - 90000) * 1920 + piece * 480 + lead;
        system.play(desk, {0xF1, MTC::quarterFrameData(piece, tc)}, hostAt(sample));
        publishAt(sample + 1);
        sync.process(hostAt(sample + 1));
      }
    }
  }
};

TEST(SyncIn, MTCMasterBeforeTheOriginLocatesAtTheOriginSampleAndAFullFrameStops) {
  MTCRig rig;
  // Five seconds (125 frames) before 01:00:00:00.
  rig.play(90000 - 125, 20, 6 * 48000);
  ASSERT_FALSE(rig.actions.empty());
  EXPECT_TRUE(rig.actions.front().isLocate());
  EXPECT_EQ(rig.actions.front().songFrame, 0);
  EXPECT_NEAR(static_cast<double>(rig.actions.front().fireAt), 6 * 48000, 2);
  SyncIn::Status s = rig.sync.readStatus();
  EXPECT_EQ(s.chase.locates, 1);
  EXPECT_EQ(s.midiSourceName, "Desk MTC");
  EXPECT_GT(s.mtcSequences, 0);

  // The master stops with a full frame while the transport plays.
  rig.playing = true;
  rig.actions.clear();
  const int64_t sample = 2 * 48000;
  rig.system.play(rig.desk, MTC::fullFrame({0, 59, 57, 0, TimecodeRate::fps25}), hostAt(sample));
  rig.publishAt(sample + 1);
  rig.sync.process(hostAt(sample + 1));
  ASSERT_EQ(rig.actions.size(), 1u);
  EXPECT_EQ(rig.actions[0], ChaseAction::stop());
  s = rig.sync.readStatus();
  EXPECT_EQ(s.chase.state, ChaseState::waiting);
  EXPECT_FALSE(s.chase.masterRunning);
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
  EXPECT_EQ(
      SyncIn::apply(renderer, streamer, nullptr, false, 1, ChaseAction::locate(0, 100), &dropped),
      0);
  auto program = streamer.addProgram(size_t{1});
  // Fill the request ring: the streamer is not running, nothing drains it.
  int64_t accepted = 0;
  for (int i = 0; i < 200; ++i) {
    accepted += SyncIn::apply(renderer, streamer, program.get(), true, 1,
                              ChaseAction::correct(0, 100), &dropped) != 0;
  }
  EXPECT_GT(accepted, 0);
  EXPECT_EQ(dropped, 200 - accepted);
  EXPECT_EQ(SyncIn::describe(ChaseAction::select(2)), "select → song 3");
  EXPECT_EQ(SyncIn::describe(ChaseAction::correct(10, 20)), "correct → 10 @ 20");
}

}  // namespace
}  // namespace tavrin
