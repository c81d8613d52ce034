#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "RendererRig.h"

namespace tavrin {
namespace {

using Kind = TransportCommand::Kind;

TransportCommand command(Kind kind, int64_t fireAt = -1, int64_t stage = 0) {
  TransportCommand c(kind);
  c.fireAt = fireAt;
  c.stageID = stage;
  return c;
}

// A renderer on two output channels, driven block by block in the realtime
// guard; the stems are silent (the rings are never filled), which these
// tests do not listen to.
struct CommandRig {
  StemStreamer streamer{test::kRate};
  std::shared_ptr<StemProgram> program = streamer.addProgram(1);
  TransportRenderer renderer{test::kRate};
  std::vector<float> left = std::vector<float>(TransportRenderer::maxFrames);
  std::vector<float> right = std::vector<float>(TransportRenderer::maxFrames);
  float* outputs[2] = {left.data(), right.data()};
  int64_t sample = 0;
  int64_t nextStage = 1;

  CommandRig() { renderer.attach(&streamer); }

  int64_t offer(int setIndex, int64_t songFrame, bool chain = false) {
    StreamSet& set = streamer.set(setIndex);
    set.ensureRings(1, 4096);
    set.rings[0]->reset(songFrame, std::numeric_limits<int64_t>::max(), 1);
    const int64_t id = nextStage++;
    streamer.offer(chain, id, setIndex, songFrame, program.get(), nullptr);
    return id;
  }
  void send(const TransportCommand& c) { ASSERT_TRUE(renderer.push(c)); }
  TransportStatus block(int64_t frames = 64) {
    {
      RealtimeScope scope;
      renderer.render(sample, static_cast<uint64_t>(sample) * 20833, frames, outputs, 2);
    }
    sample += frames;
    return renderer.readStatus();
  }
  // Live on a set at song frame 0, playing from sample 64 on.
  void startPlaying() {
    send(command(Kind::seek, -1, offer(0, 0)));
    block();
    send(command(Kind::play));
    block();
  }
};

TEST(TransportCommands, TakingAndChoosingEdgeCases) {
  struct Case {
    const char* name;
    std::function<void(CommandRig&)> run;
  };
  const Case cases[] = {
      {"two plays in one callback: the later stays pending",
       [](CommandRig& rig) {
         rig.send(command(Kind::seek, -1, rig.offer(0, 0)));
         rig.block();
         rig.send(command(Kind::play, 10000));
         rig.send(command(Kind::play, 20000));
         const auto s = rig.block();
         EXPECT_EQ(s.pendingPlayFireAt, 20000);
         EXPECT_FALSE(s.isPlaying);
       }},
      {"stop and seek on one sample: the stop fires, the seek waits",
       [](CommandRig& rig) {
         rig.startPlaying();
         const int64_t stage = rig.offer(1, 48000);
         rig.send(command(Kind::stop, 200));
         rig.send(command(Kind::seek, 200, stage));  // after the stop, so not withdrawn by it
         auto s = rig.block(256);                    // 128 ..< 384
         EXPECT_EQ(s.lastStopSample, 200);
         EXPECT_FALSE(s.isPlaying);
         EXPECT_EQ(s.pendingStageID, stage);
         s = rig.block();
         EXPECT_EQ(s.lastStageID, stage);
         EXPECT_EQ(s.pendingStageID, 0);
       }},
      {"a stop withdraws a timed seek taken before it",
       [](CommandRig& rig) {
         rig.startPlaying();
         rig.send(command(Kind::seek, 100000, rig.offer(1, 48000)));
         rig.send(command(Kind::stop, 200));
         const auto s = rig.block(256);
         EXPECT_EQ(s.pendingStageID, 0);
         EXPECT_EQ(s.lastStopSample, 200);
       }},
      {"a chain with a negative end withdraws the pending chain and fires nothing",
       [](CommandRig& rig) {
         rig.startPlaying();
         TransportCommand chain = command(Kind::chain, -1, rig.offer(1, 0, true));
         chain.endFrame = 100000;
         rig.send(chain);
         EXPECT_EQ(rig.block().pendingChainEndFrame, 100000);
         chain.endFrame = -1;
         rig.send(chain);
         const auto s = rig.block();
         EXPECT_EQ(s.pendingChainStageID, -1);
         EXPECT_EQ(s.pendingChainEndFrame, -1);
         EXPECT_EQ(s.chainFires, 0);
       }},
      {"a chain whose end is behind the timeline fires at the next block start",
       [](CommandRig& rig) {
         rig.startPlaying();
         rig.block(1024);
         TransportCommand chain = command(Kind::chain, -1, rig.offer(1, 5000, true));
         chain.endFrame = 10;
         rig.send(chain);
         const int64_t blockStart = rig.sample;
         const auto s = rig.block();
         EXPECT_EQ(s.chainFires, 1);
         EXPECT_EQ(s.lastFireSample, blockStart);
         EXPECT_EQ(s.anchorSongFrame, 5000);
       }},
      {"a play due while playing is dropped without a new generation",
       [](CommandRig& rig) {
         rig.startPlaying();
         const auto before = rig.block();
         rig.send(command(Kind::play));
         const auto after = rig.block();
         EXPECT_EQ(after.generation, before.generation);
         EXPECT_EQ(after.lastFireSample, before.lastFireSample);
         EXPECT_EQ(after.pendingPlayFireAt, -1);
       }},
      {"a play and a seek pending: the play starts with the seek",
       [](CommandRig& rig) {
         rig.send(command(Kind::seek, -1, rig.offer(0, 0)));
         rig.block();
         rig.send(command(Kind::play));
         rig.send(command(Kind::seek, 100, 99));  // never offered: holds the play
         auto s = rig.block();
         EXPECT_FALSE(s.isPlaying);
         const int64_t stage = rig.offer(1, 3000);
         rig.send(command(Kind::seek, 300, stage));
         s = rig.block(512);  // 128 ..< 640
         EXPECT_TRUE(s.isPlaying);
         EXPECT_EQ(s.anchorSample, 300);
         EXPECT_EQ(s.anchorSongFrame, 3000);
         EXPECT_EQ(s.lastFireKind, 3);
       }},
      {"cancelSeek withdraws a matching seek and counts the others as late",
       [](CommandRig& rig) {
         rig.startPlaying();
         rig.send(command(Kind::seek, 1'000'000, 42));
         rig.send(command(Kind::cancelSeek, -1, 41));
         auto s = rig.block();
         EXPECT_EQ(s.lateSeekCancels, 1);
         EXPECT_EQ(s.pendingStageID, 42);
         rig.send(command(Kind::cancelSeek, -1, 42));
         s = rig.block();
         EXPECT_EQ(s.seekCancels, 1);
         EXPECT_EQ(s.lastCancelledStageID, 42);
         EXPECT_EQ(s.pendingStageID, 0);
         EXPECT_EQ(s.pendingFireAt, -1);
         EXPECT_EQ(s.pendingTargetFrame, 0);
       }},
      {"a seek to no stage is dropped instead of blocking every play",
       [](CommandRig& rig) {
         rig.send(command(Kind::seek, -1, rig.offer(0, 0)));
         rig.block();
         rig.send(command(Kind::seek, -1, 0));
         rig.send(command(Kind::play));
         const auto s = rig.block();
         EXPECT_EQ(s.seeksWithoutStage, 1);
         EXPECT_TRUE(s.isPlaying);
       }},
      {"a seek not ready at its time is deferred once and fires when offered",
       [](CommandRig& rig) {
         rig.startPlaying();
         rig.send(command(Kind::seek, 0, 9));
         rig.block();
         auto s = rig.block();
         EXPECT_EQ(s.deferredFires, 1);
         EXPECT_EQ(s.pendingStageID, 9);
         EXPECT_FALSE(s.isArmed());
         rig.nextStage = 9;
         rig.offer(1, 777);
         s = rig.block();
         EXPECT_EQ(s.lastStageID, 9);
         EXPECT_EQ(s.anchorSongFrame, 777);
         EXPECT_EQ(s.deferredFires, 1);
       }},
      {"the status of a fired seek keeps its target, clears the rest",
       [](CommandRig& rig) {
         rig.startPlaying();
         TransportCommand seek = command(Kind::seek, 200, rig.offer(1, 900));
         seek.targetFrame = 901;
         rig.send(seek);
         auto s = rig.block();  // 128 ..< 192: pending
         EXPECT_EQ(s.pendingStageID, seek.stageID);
         EXPECT_EQ(s.pendingTargetFrame, 901);
         s = rig.block();  // fires at 200
         EXPECT_EQ(s.pendingStageID, 0);
         EXPECT_EQ(s.pendingFireAt, -1);
         EXPECT_EQ(s.pendingTargetFrame, 901);  // refreshed only while pending
         EXPECT_EQ(s.liveSet, 1);
         EXPECT_EQ(rig.streamer.liveSet.load(), 1);
         EXPECT_EQ(rig.streamer.stageState.load(), 0);  // handed back
       }},
      {"the pending play reads -1 in the callback it fired",
       [](CommandRig& rig) {
         rig.send(command(Kind::seek, -1, rig.offer(0, 0)));
         auto s = rig.block();
         EXPECT_TRUE(s.isArmed());
         rig.send(command(Kind::play, 200));
         s = rig.block();  // 64 ..< 128
         EXPECT_EQ(s.pendingPlayFireAt, 200);
         s = rig.block();  // 128 ..< 192
         EXPECT_EQ(s.pendingPlayFireAt, 200);
         s = rig.block();  // fires at 200
         EXPECT_EQ(s.pendingPlayFireAt, -1);
         EXPECT_EQ(s.lastFireSample, 200);
         EXPECT_EQ(s.lateFires, 0);
       }},
      {"a stop while stopped withdraws the count-in and is not kept",
       [](CommandRig& rig) {
         rig.send(command(Kind::seek, -1, rig.offer(0, 0)));
         rig.block();
         rig.send(command(Kind::play, 100000));
         rig.block();
         rig.send(command(Kind::stop));
         auto s = rig.block();
         EXPECT_EQ(s.pendingPlayFireAt, -1);
         rig.send(command(Kind::play));
         s = rig.block();
         s = rig.block();
         EXPECT_TRUE(s.isPlaying);  // no stale stop ends it
       }},
      {"a set holding fewer rings than its program has slots plays only those",
       [](CommandRig& rig) {
         rig.startPlaying();
         rig.streamer.offer(false, 50, 3, 0, rig.program.get(), nullptr);  // set 3: no rings
         rig.send(command(Kind::seek, -1, 50));
         const auto s = rig.block();
         EXPECT_EQ(s.liveSet, 3);
         EXPECT_TRUE(s.isPlaying);
       }},
      {"a song-end chain stops the transport",
       [](CommandRig& rig) {
         rig.startPlaying();
         TransportCommand end = command(Kind::chain);
         end.endFrame = 100;
         rig.send(end);
         const auto s = rig.block();
         EXPECT_FALSE(s.isPlaying);
         EXPECT_EQ(s.songEnds, 1);
         EXPECT_EQ(s.lastStopSample, 128 + 36);  // song frame 100 at sample 164
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    c.run(rig);
  }
}

TEST(TransportCommands, ContinuityThresholdKeepsOrResetsTheTimelineState) {
  struct Case {
    const char* name;
    bool continuous;
    int64_t distance;
    bool keeps;
  };
  const Case cases[] = {
      {"continuous, 256 frames off", true, 256, true},
      {"continuous, 257 frames off", true, 257, false},
      {"continuous, exact", true, 0, true},
      {"not continuous, exact", false, 0, true},
      {"not continuous, one frame off", false, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CommandRig rig;
    rig.send(command(Kind::seek, -1, rig.offer(0, 0)));
    rig.block();  // 0 ..< 64, live at song frame 0
    TransportCommand play = command(Kind::play, 200);
    play.countInBeats = 2;
    play.countInBeatFrames = 60.0;
    rig.send(play);
    rig.block();     // 64 ..< 128
    rig.block(128);  // 128 ..< 256: fires at 200
    ASSERT_TRUE(rig.renderer.countInTail().has_value());
    const uint64_t generation = rig.renderer.readStatus().generation;
    // At sample 512 the running timeline stands at song frame 312.
    TransportCommand seek = command(Kind::seek, 512, rig.offer(1, 312 + c.distance));
    seek.continuous = c.continuous;
    rig.send(seek);
    const auto s = rig.block(512);  // 256 ..< 768
    EXPECT_EQ(s.generation, generation + 1);
    EXPECT_EQ(rig.renderer.countInTail().has_value(), c.keeps);
    EXPECT_EQ(rig.renderer.guideLand() == 312 + c.distance, !c.keeps);
  }
}

TEST(TransportCommands, TheRingRefusesThe257thCommand) {
  TransportRenderer renderer(test::kRate);
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(renderer.push(command(Kind::play, i)));
  EXPECT_FALSE(renderer.push(command(Kind::play, 256)));
}

TEST(TransportCommands, ReadersNeverSeeATornStatus) {
  CommandRig rig;
  rig.send(command(Kind::seek, -1, rig.offer(0, 0)));
  rig.send(command(Kind::play));
  std::atomic<bool> done{false};
  std::atomic<int64_t> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      const auto s = rig.renderer.readStatus();
      // Within one record: the block start follows from the callback count.
      if (s.callbacks > 0 && s.lastRenderSample != (s.callbacks - 1) * 64) torn.fetch_add(1);
      if (s.callbacks > 0 && s.lastRenderFrames != 64) torn.fetch_add(1);
    }
  });
  for (int i = 0; i < 5000; ++i) rig.block();
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
}  // namespace tavrin
