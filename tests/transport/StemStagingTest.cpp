#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "StemFiles.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/transport/TransportConfig.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

constexpr double kRate = 48000.0;
using test::pulseSample;

// A bounded, generous wait on the reader thread: it runs out only when
// something is broken, never because the machine is busy.
template <class Predicate>
bool waitUntil(Predicate done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

// A streamer with one program of one mono pulse stem (10 s) and no thread:
// the test runs the reader's passes itself.
struct StagingRig {
  test::TempDir dir;
  StemStreamer streamer{kRate};
  std::shared_ptr<StemProgram> program;
  StagingRig() {
    const auto path = dir / "Kick.wav";
    test::writePulseFile(path, AudioContainer::wav, AudioSampleFormat::pcm24, kRate, 1, 480000, 0);
    StemSource source;
    source.file = std::make_shared<StemFile>(path);
    program = streamer.addProgram({source});
  }
  int64_t stage(int64_t kind, int64_t frame) {
    const auto id = streamer.stage(kind, *program, frame);
    EXPECT_TRUE(id.has_value());
    return id.value_or(0);
  }
  int64_t word(int64_t kind) {
    return kind == 0 ? streamer.stageState.load() : streamer.chainState.load();
  }
};

TEST(StemStaging, NewestOfOneKindWinsAndSeekAndChainTakeDifferentSets) {
  StagingRig rig;
  rig.stage(0, 1000);
  const int64_t newest = rig.stage(0, 2000);
  const int64_t chain = rig.stage(1, 5000);
  rig.streamer.runOnce();
  const int64_t seekWord = rig.word(0);
  const int64_t chainWord = rig.word(1);
  EXPECT_EQ(seekWord, StemStreamer::stageWord(newest, StemStreamer::setIndexOf(seekWord)));
  EXPECT_EQ(chainWord, StemStreamer::stageWord(chain, StemStreamer::setIndexOf(chainWord)));
  EXPECT_NE(StemStreamer::setIndexOf(seekWord), StemStreamer::setIndexOf(chainWord));
  EXPECT_EQ(rig.streamer.handledStageID.load(), chain);
  EXPECT_EQ(rig.streamer.stagingsCompleted.load(), 2);
  const StreamSet& seekSet = rig.streamer.set(StemStreamer::setIndexOf(seekWord));
  EXPECT_EQ(seekSet.songStartFrame, 2000);
  // Pre-filled from the staged frame on, with the file's own samples.
  const TrackRing& ring = *seekSet.rings[0];
  EXPECT_EQ(ring.readFrame.load(), 2000);
  EXPECT_GE(ring.writeFrame.load() - ring.readFrame.load(), StemStreamer::prefillFrames);
  EXPECT_EQ(ring.plane(0)[ring.slot(2000)], pulseSample(0, 2000, 0));
}

TEST(StemStaging, UntakenOfferIsWithdrawnAndItsSetReused) {
  StagingRig rig;
  rig.stage(0, 1000);
  rig.streamer.runOnce();
  const int first = StemStreamer::setIndexOf(rig.word(0));
  const int64_t second = rig.stage(0, 9000);
  rig.streamer.runOnce();
  EXPECT_EQ(rig.word(0), StemStreamer::stageWord(second, first));
  EXPECT_EQ(rig.streamer.set(first).songStartFrame, 9000);
}

TEST(StemStaging, FreeSetAvoidsLiveRetiringAndTheOtherOffer) {
  struct Case {
    int live;
    int retiring;  // -1: none
    int otherOffer;
    int expected;
  };
  const Case cases[] = {
      {-1, -1, -1, 0}, {0, -1, -1, 1}, {0, 1, -1, 2}, {0, 1, 2, 3}, {0, 1, 3, 2}, {3, 2, 0, 1},
  };
  for (const Case& c : cases) {
    StagingRig rig;
    rig.streamer.liveSet.store(c.live);
    rig.streamer.retireState.store(c.retiring + 1);
    if (c.otherOffer >= 0) rig.streamer.chainState.store(StemStreamer::stageWord(99, c.otherOffer));
    rig.stage(0, 0);
    rig.streamer.runOnce();
    EXPECT_EQ(StemStreamer::setIndexOf(rig.word(0)), c.expected)
        << "live " << c.live << " retiring " << c.retiring << " other " << c.otherOffer;
  }
}

TEST(StemStaging, RemovedProgramIsStagedNothingAndTheDropIsCounted) {
  StagingRig rig;
  rig.stage(0, 1000);
  rig.streamer.runOnce();
  const int64_t id = rig.stage(0, 2000);
  rig.streamer.removeProgram(rig.program.get());
  rig.streamer.runOnce();
  // The older offer was withdrawn for the newer staging, which found no program.
  EXPECT_EQ(rig.word(0), 0);
  EXPECT_EQ(rig.streamer.handledStageID.load(), id);
  EXPECT_EQ(rig.streamer.stagingsDropped.load(), 1);
  EXPECT_EQ(rig.streamer.stagingsCompleted.load(), 1);
}

TEST(StemStaging, ReadAheadStartsTheRingLater) {
  StagingRig rig;
  rig.program->readAheads[0]->store(512);
  rig.stage(0, 48000);
  rig.streamer.runOnce();
  const TrackRing& ring = *rig.streamer.set(StemStreamer::setIndexOf(rig.word(0))).rings[0];
  EXPECT_EQ(ring.readFrame.load(), 48512);
  EXPECT_EQ(ring.plane(0)[ring.slot(48512)], pulseSample(0, 48512, 0));
}

TEST(StemStaging, FullRequestRingGivesNoID) {
  StagingRig rig;
  for (int i = 0; i < StemStreamer::requestSlots; ++i) rig.stage(0, i);
  EXPECT_FALSE(rig.streamer.stage(0, *rig.program, 0).has_value());
  rig.streamer.runOnce();
  // The newest queued one was staged; the refused one never is.
  EXPECT_EQ(StemStreamer::stageIDOf(rig.word(0)), StemStreamer::requestSlots);
}

TEST(StemStaging, TakenWordIsWaitedOutByTheReaderThread) {
  StagingRig rig;
  const int64_t taken =
      StemStreamer::stageWord(7, 0) - StemStreamer::readyBit + StemStreamer::takenBit;
  rig.streamer.stageState.store(taken);
  rig.streamer.liveSet.store(1);
  rig.streamer.start();
  const int64_t id = rig.stage(0, 3000);
  // Bounded generous waits: they only run out when something is broken.
  ASSERT_TRUE(waitUntil([&] { return rig.streamer.takenWaits.load() > 0; }));
  EXPECT_EQ(rig.word(0), taken);     // never overwritten while taken
  rig.streamer.stageState.store(0);  // the renderer hands it back
  EXPECT_TRUE(waitUntil([&] { return rig.streamer.stagingsCompleted.load() == 1; }));
  rig.streamer.stop();
  EXPECT_EQ(StemStreamer::stageIDOf(rig.word(0)), id);
  EXPECT_EQ(rig.word(0) & StemStreamer::readyBit, StemStreamer::readyBit);
}

TEST(StemStaging, LiveHorizon) {
  StagingRig rig;
  EXPECT_FALSE(rig.streamer.liveHorizon(1).has_value());
  rig.stage(0, 1000);
  rig.streamer.runOnce();
  rig.streamer.liveSet.store(StemStreamer::setIndexOf(rig.word(0)));
  EXPECT_FALSE(rig.streamer.liveHorizon(0).has_value());
  EXPECT_EQ(rig.streamer.liveHorizon(1), 1000 + rig.streamer.ringCapacity);
  EXPECT_EQ(rig.streamer.liveHorizon(5), 1000 + rig.streamer.ringCapacity);
}

TEST(StemStaging, HeldConfigurationLetGoOnceNothingNamesIt) {
  StagingRig rig;
  TransportConfig::Fields fa;
  fa.id = 11;
  TransportConfig::Fields fb;
  fb.id = 12;
  auto a = std::make_shared<const TransportConfig>(fa);
  auto b = std::make_shared<const TransportConfig>(fb);
  ASSERT_TRUE(rig.streamer.stage(0, *rig.program, 0, a));
  // Not yet handled: kept whatever the acknowledgement says.
  rig.streamer.releaseHeldConfigs(0);
  EXPECT_EQ(rig.streamer.heldConfigList().size(), 1u);
  ASSERT_TRUE(rig.streamer.stage(0, *rig.program, 100, b));
  rig.streamer.runOnce();
  // b's set is offered: b stays; a was superseded and nothing names it.
  rig.streamer.releaseHeldConfigs(0);
  ASSERT_EQ(rig.streamer.heldConfigList().size(), 1u);
  EXPECT_EQ(rig.streamer.heldConfigList()[0], b);
  // Taken and handed back: only the acknowledgement keeps it.
  rig.streamer.stageState.store(0);
  rig.streamer.releaseHeldConfigs(12);
  EXPECT_EQ(rig.streamer.heldConfigList().size(), 1u);
  rig.streamer.releaseHeldConfigs(13);
  EXPECT_TRUE(rig.streamer.heldConfigList().empty());
}

}  // namespace
}  // namespace tavrin
