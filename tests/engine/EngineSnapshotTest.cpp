#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "engine/QuietDevices.h"
#include "support/RealtimeGuard.h"
#include "support/TempDir.h"
#include "transport/RendererRig.h"
#include "transport/StemFiles.h"

namespace tavrin {
namespace {

constexpr int64_t kSongFrames = 192000;  // 4 s at 48 kHz

// An engine on an offline output of 2 channels with one stereo pulse stem of
// 4 s; the stem reader is run by hand.
struct SnapshotRig {
  test::TempDir dir;
  ManualHostClock clock{1'000'000'000};
  test::QuietDevices devices{clock};
  MainQueue queue{clock};
  std::shared_ptr<MultitrackEngine> engine;

  EngineState& state() { return engine->context().state; }

  SnapshotRig() {
    test::writePulseFile(dir / "Stem.wav", AudioContainer::wav, AudioSampleFormat::pcm24,
                         test::kRate, 2, kSongFrames, 0);
    EngineOptions options;
    options.timeOfDay = [] { return std::string("00:00:00.000"); };
    options.manualStemReader = true;
    engine = MultitrackEngine::create(clock, queue, options);
    engine->graph().useOfflineOutput(test::kRate, 2);
    Song song = Song::make(Uuid::random(), "Pulse");
    song.countInBars = 0;
    engine->songs().installSong(song, dir.path(), std::nullopt);
    engine->songs().runStemReader();
  }
};

// Stopped: no track frames, no click or LTC rows, the position from the
// playhead; the IO buffer is the device's before any callback.
TEST(EngineSnapshot, StoppedSnapshotHasNoFrames) {
  SnapshotRig rig;
  rig.engine->graph().startEngine();
  const Snapshot snap = rig.engine->poller().snapshot();
  EXPECT_FALSE(snap.isPlaying);
  EXPECT_TRUE(snap.engineRunning);
  ASSERT_EQ(snap.tracks.size(), 1u);
  EXPECT_EQ(snap.tracks[0].name, "Stem");
  EXPECT_FALSE(snap.tracks[0].frame);
  EXPECT_FALSE(snap.metronome);
  EXPECT_FALSE(snap.ltc);
  EXPECT_FALSE(snap.maxDeltaFrames);
  EXPECT_EQ(snap.positionSeconds, 0.0);
  EXPECT_EQ(snap.endFrame, kSongFrames);
  EXPECT_EQ(snap.ioBufferFrames, 512);
  EXPECT_EQ(snap.playedRatio, 1.0);
  EXPECT_DOUBLE_EQ(rig.engine->poller().longestTrackSeconds(), 4.0);
  EXPECT_EQ(rig.engine->poller().endFrame(), kSongFrames);
  EXPECT_EQ(rig.engine->poller().playedFrame(-3.0), 0);
  EXPECT_EQ(rig.engine->poller().playedFrame(10.0), 480000);
}

// A thread renders the whole time: every snapshot's track frame, status and
// click row come from one gap between callbacks, so the track stands exactly
// where the last callback left the song.
TEST(EngineSnapshot, ConsistentWhileTheRenderThreadRuns) {
  SnapshotRig rig;
  rig.engine->transport().play(false);
  AudioGraph& graph = *rig.engine->graph().audioGraph();
  std::atomic<int64_t> rendered{0};
  // The render thread may run a few blocks ahead of the snapshots, never
  // more: it renders while snapshots are taken, and cannot finish first.
  std::atomic<int64_t> allowed{4};
  std::atomic<bool> stop{false};
  std::thread render([&] {
    test::BlockRunner runner(graph, 2);
    std::vector<float> out;
    out.reserve(600 * 256 * 2);
    // At most 3 s of audio: the stem (4 s) never runs out under it.
    for (int i = 0; i < 560 && !stop.load(); ++i) {
      while (rendered.load() >= allowed.load() && !stop.load()) std::this_thread::yield();
      runner.run(256, out);
      rendered.store(i + 1);
    }
  });
  int64_t playingSnapshots = 0;
  while (rendered.load() < 560 && playingSnapshots < 100) {
    rig.engine->songs().runStemReader();
    const Snapshot snap = rig.engine->poller().snapshot();
    allowed.store(rendered.load() + 4);
    if (!snap.isPlaying || !snap.maxDeltaFrames) continue;
    ++playingSnapshots;
    ASSERT_EQ(*snap.maxDeltaFrames, 0);
    ASSERT_TRUE(snap.metronome);
    ASSERT_EQ(snap.tracks[0].frame, snap.metronome->frame);
    ASSERT_EQ(snap.underrunFrames, 0);
  }
  stop.store(true);
  render.join();
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  EXPECT_GT(playingSnapshots, 0);
  const Snapshot last = rig.engine->poller().snapshot();
  EXPECT_TRUE(last.isPlaying);
  EXPECT_EQ(last.tracks[0].frame, last.metronome->frame);
}

// A song that plays 1.25 times faster: 10 recorded seconds are 8 played
// ones, its end comes sooner in played time, and the playhead shows both.
TEST(EngineSnapshot, PlayedTimeUnderAWarpPlan) {
  SnapshotRig rig;
  WarpPlan plan;
  plan.ratio = 1.25;
  plan.time = WarpTime::make(1.25, std::vector<WarpTime::Ramp>{});
  rig.engine->context().current->plan = plan;
  EnginePoll& poll = rig.engine->poller();
  EXPECT_EQ(poll.playedRatio(), 1.25);
  EXPECT_EQ(poll.playedFrame(10.0), 384000);
  EXPECT_EQ(poll.playedFrame(-1.0), 0);
  EXPECT_DOUBLE_EQ(poll.endSeconds(), 1.25 * poll.playedEndSeconds());
  // The played map is the song's map sped up, and the same object while
  // nothing changes.
  const TempoMap& map = poll.playedMap();
  EXPECT_NEAR(map.tempo(0), 150.0, 1e-9);
  EXPECT_EQ(&poll.playedMap(), &map);

  rig.engine->transport().stageSeek(*rig.engine->context().current, 8 * 48000);
  const Snapshot snap = poll.snapshot();
  EXPECT_DOUBLE_EQ(snap.playedSeconds, 8.0);
  EXPECT_DOUBLE_EQ(snap.positionSeconds, 10.0);
  EXPECT_EQ(snap.playedRatio, 1.25);
}

// The set clock starts on the first poll that sees playback while a setlist
// is open, and does not restart while it runs.
TEST(EngineSnapshot, SetClockStartsOnceWithTheFirstPlayingPoll) {
  SnapshotRig rig;
  Setlist setlist;
  setlist.entries.push_back(SetlistEntry{});
  rig.engine->songs().setSetlist(setlist);
  rig.engine->graph().startEngine();
  test::BlockRunner runner(*rig.engine->graph().audioGraph(), 2);
  std::vector<float> out;
  runner.run(256, out);
  rig.engine->poller().poll();
  EXPECT_EQ(rig.engine->state().setStartHostNs, 0);
  rig.engine->transport().play(false);
  const int64_t afterPlay = rig.engine->state().setStartHostNs;
  rig.state().setStartHostNs = 0;
  runner.run(256, out);
  rig.clock.advanceNanos(5'000'000);
  rig.engine->poller().poll();
  EXPECT_EQ(rig.engine->state().setStartHostNs, rig.clock.nowNanos());
  EXPECT_GT(afterPlay, 0);
  rig.clock.advanceNanos(5'000'000);
  runner.run(256, out);
  rig.engine->poller().poll();
  EXPECT_EQ(rig.engine->state().setStartHostNs, rig.clock.nowNanos() - 5'000'000);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// Loop counts start afresh only for another loop; the set clock resets once;
// a new entry list marks the timecode plan dirty, a renamed show does not.
TEST(EngineSnapshot, PublishedPlayStateRules) {
  SnapshotRig rig;
  EnginePoll& poll = rig.engine->poller();
  EngineState& s = rig.state();
  EXPECT_FALSE(poll.loopProgress());
  const Uuid part = Uuid::random();
  rig.engine->loops().assignVampPartID(part);
  s.vampLoops = 2;
  s.loopEntered = true;
  s.vampCount = 4;
  rig.engine->loops().assignVampPartID(part);
  ASSERT_TRUE(poll.loopProgress());
  EXPECT_EQ(poll.loopProgress()->pass, 3);
  EXPECT_FALSE(poll.loopProgress()->isRepeat);
  rig.engine->loops().assignVampPartID(std::nullopt);
  EXPECT_EQ(s.vampLoops, 0);
  EXPECT_FALSE(s.loopEntered);
  rig.engine->loops().assignRepeatRange(std::make_pair<int64_t, int64_t>(0, 3840));
  ASSERT_TRUE(poll.loopProgress());
  EXPECT_TRUE(poll.loopProgress()->isRepeat);
  EXPECT_EQ(poll.loopProgress()->pass, 0);

  s.setStartHostNs = 77;
  poll.resetSetClock();
  poll.resetSetClock();
  int64_t resets = 0;
  for (const auto& line : rig.engine->log())
    if (line.find("Set clock reset: the next play starts the set") != std::string::npos) ++resets;
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(s.setStartHostNs, 0);

  Setlist a;
  a.entries.push_back(SetlistEntry{});
  a.entries.push_back(SetlistEntry{});
  a.entries[1].title = "Second";
  s.timecodePlanDirty = false;
  std::optional<Setlist> before;
  s.setlist = a;
  poll.noteSetlistChange(before);
  EXPECT_TRUE(s.timecodePlanDirty);
  s.timecodePlanDirty = false;
  Setlist renamed = a;
  renamed.name = "Tour";
  before = s.setlist;
  s.setlist = renamed;
  poll.noteSetlistChange(before);
  EXPECT_FALSE(s.timecodePlanDirty);
  Setlist reordered = renamed;
  std::swap(reordered.entries[0], reordered.entries[1]);
  before = s.setlist;
  s.setlist = reordered;
  poll.noteSetlistChange(before);
  EXPECT_TRUE(s.timecodePlanDirty);
}

// A timed stage message stays until the snapshot's tick reaches its tick in
// its own song; one with an empty text only loses its expiry.
TEST(EngineSnapshot, TimedStageMessageExpiresAtItsTick) {
  SnapshotRig rig;
  EngineState& s = rig.state();
  rig.engine->stage().sendStageMessage("Watch the drummer", std::nullopt, std::nullopt);
  s.messageExpiry = std::make_pair(s.song.id, int64_t{960});
  rig.engine->poller().snapshot();
  EXPECT_TRUE(s.messageExpiry);
  EXPECT_EQ(s.stageMessage->text, "Watch the drummer");
  // One beat at 120 BPM is 24,000 frames: the playhead at the message's tick.
  rig.engine->transport().stageSeek(*rig.engine->context().current, 24000);
  test::BlockRunner runner(
      *[&] {
        rig.engine->graph().startEngine();
        return rig.engine->graph().audioGraph();
      }(),
      2);
  std::vector<float> out;
  rig.engine->songs().runStemReader();
  runner.run(256, out);
  rig.engine->poller().snapshot();
  EXPECT_FALSE(s.messageExpiry);
  EXPECT_EQ(s.stageMessage->text, "");

  s.messageExpiry = std::make_pair(s.song.id, int64_t{1'000'000});
  rig.engine->poller().snapshot();
  EXPECT_FALSE(s.messageExpiry);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// The channel-peak probe measures what the mix bus carried while it ran:
// the pulse stem on the first pair, nothing elsewhere.
TEST(EngineSnapshot, OutputChannelPeaksOverAStretchOfOutput) {
  SnapshotRig rig;
  // The install started a two-channel output: restart it four wide.
  rig.engine->graph().useOfflineOutput(test::kRate, 4);
  rig.engine->graph().startEngine();
  rig.engine->transport().play(false);
  std::optional<std::vector<float>> peaks;
  rig.engine->graph().outputChannelPeaks(0.5, [&](std::vector<float> p) { peaks = std::move(p); });
  test::BlockRunner runner(*rig.engine->graph().audioGraph(), 4);
  std::vector<float> out;
  for (int i = 0; i < 20; ++i) {
    runner.run(512, out);
    rig.engine->songs().runStemReader();
  }
  rig.engine->graph().outputTap().drain();
  EXPECT_FALSE(peaks);
  rig.queue.advance(rig.clock, 0.5);
  ASSERT_TRUE(peaks);
  ASSERT_EQ(peaks->size(), 4u);
  float left = 0.0f;
  for (size_t f = 0; f < out.size(); f += 4) left = std::max(left, std::fabs(out[f]));
  EXPECT_GT(left, 0.0f);
  EXPECT_EQ((*peaks)[0], left);
  EXPECT_EQ((*peaks)[2], 0.0f);
  EXPECT_EQ((*peaks)[3], 0.0f);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// A cancel that came too late logs one line for each poll that sees the
// renderer's count move; a cancel in time counts as confirmed.
TEST(EngineSnapshot, PollFollowsJumpCancellations) {
  SnapshotRig rig;
  rig.engine->transport().play(false);
  test::BlockRunner runner(*rig.engine->graph().audioGraph(), 2);
  std::vector<float> out;
  runner.run(256, out);
  TransportCommand late(TransportCommand::Kind::cancelSeek);
  late.stageID = 999;
  ASSERT_TRUE(rig.engine->renderer().push(late));
  ASSERT_TRUE(rig.engine->renderer().push(late));
  runner.run(256, out);
  rig.engine->poller().poll();
  rig.engine->poller().poll();
  ASSERT_TRUE(rig.engine->renderer().push(late));
  runner.run(256, out);
  rig.engine->poller().poll();
  int64_t lines = 0;
  for (const auto& line : rig.engine->log())
    if (line.find("Cancel Jump: too late — the jump had already happened") != std::string::npos)
      ++lines;
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(rig.engine->renderer().readStatus().lateSeekCancels, 3);

  rig.engine->songs().runStemReader();
  const auto stageID =
      rig.engine->context().streamer->stage(0, *rig.engine->context().current->program, 96000);
  ASSERT_TRUE(stageID);
  rig.engine->songs().runStemReader();
  TransportCommand seek(TransportCommand::Kind::seek);
  seek.stageID = *stageID;
  seek.targetFrame = 96000;
  seek.fireAt = 1'000'000;
  ASSERT_TRUE(rig.engine->renderer().push(seek));
  runner.run(256, out);
  TransportCommand cancel(TransportCommand::Kind::cancelSeek);
  cancel.stageID = *stageID;
  ASSERT_TRUE(rig.engine->renderer().push(cancel));
  runner.run(256, out);
  EXPECT_EQ(rig.engine->transport().confirmedJumpCancels(), 0);
  rig.engine->poller().poll();
  EXPECT_EQ(rig.engine->transport().confirmedJumpCancels(), 1);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// Two posts carry ids n and n + 1; both stay until the renderer took up the
// second, then the first is let go.
TEST(EngineSnapshot, PostedConfigurationsLiveUntilTheRendererMovedOn) {
  SnapshotRig rig;
  rig.engine->graph().startEngine();
  const int64_t first = rig.engine->state().nextConfigID;
  const size_t before = rig.engine->renderer().retainedConfigs();
  rig.engine->poller().postConfig(true);
  rig.engine->poller().postConfig(false);
  EXPECT_EQ(rig.engine->state().nextConfigID, first + 2);
  EXPECT_EQ(rig.engine->renderer().retainedConfigs(), before + 2);
  test::BlockRunner runner(*rig.engine->graph().audioGraph(), 2);
  std::vector<float> out;
  runner.run(256, out);
  EXPECT_EQ(rig.engine->renderer().configAck.load(), first + 1);
  rig.engine->poller().releaseRetiredConfigs();
  EXPECT_EQ(rig.engine->renderer().retainedConfigs(), 1u);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

// The renderer writes straight into one buffer per channel; the result is
// the same as adding its planes into interleaved streams.
TEST(EngineSnapshot, PlanarDeviceBuffersGetTheSameOutput) {
  std::vector<std::vector<float>> results;
  for (bool planar : {false, true}) {
    test::ThreeStemRig rig;
    AudioGraph graph(rig.renderer, 6);
    rig.program->routing[1]->store(OutputRoute::word(2, 2));
    rig.program->routing[2]->store(OutputRoute::word(4, 2));
    TransportCommand seek(TransportCommand::Kind::seek);
    seek.stageID = rig.offer(0, 500);
    ASSERT_TRUE(rig.renderer.push(seek));
    ASSERT_TRUE(rig.renderer.push(TransportCommand(TransportCommand::Kind::play)));
    constexpr uint32_t frames = 700;
    std::vector<float> result(6 * frames * 3, 0.0f);
    for (int block = 0; block < 3; ++block) {
      std::vector<std::vector<float>> data;
      std::vector<audiodevice::AudioBuffer> buffers;
      if (planar) {
        data.assign(6, std::vector<float>(frames, 0.0f));
        for (auto& d : data) buffers.push_back({1, frames * 4, d.data()});
      } else {
        data.assign(1, std::vector<float>(6 * frames, 0.0f));
        buffers.push_back({6, 6 * frames * 4, data[0].data()});
      }
      audiodevice::AudioBufferList list{static_cast<uint32_t>(buffers.size()), buffers.data()};
      audiodevice::AudioTimeStamp time{static_cast<double>(block * frames), 1000, true};
      graph.process(nullptr, &list, time, frames);
      for (uint32_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < 6; ++c)
          result[(block * frames + f) * 6 + c] =
              planar ? data[c][f] : data[0][static_cast<size_t>(f) * 6 + c];
    }
    results.push_back(result);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_NE(results[0], std::vector<float>(results[0].size(), 0.0f));
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

}  // namespace
}  // namespace tavrin
