#include <gtest/gtest.h>

#include "engine/ShowRig.h"

namespace tavrin {
namespace {

using test::kBarFrames;
using test::kBarTicks;

// Intro 1-2, Chorus 3-4, Verse 5-6, Outro 7-8.
Song fourParts() {
  Song song = Song::make(Uuid::random(), "Parts");
  song.parts = {test::part("Intro", 1, 2), test::part("Chorus", 3, 4), test::part("Verse", 5, 6),
                test::part("Outro", 7, 8)};
  return song;
}

int64_t frameOfTick(int64_t tick) {
  return tick * 25;  // 120 BPM at 48 kHz: 960 ticks are 24,000 frames
}

// Next and previous part from where the playhead stands (stopped: the seek
// moves at once), with the one-beat grace of "previous".
TEST(EngineTransport, PartsNavigation) {
  enum class Move { next, previous };
  struct Case {
    const char* name;
    int64_t at;  // tick
    Move move;
    int64_t lands;  // tick
  };
  const int64_t chorus = 2 * kBarTicks;
  const Case cases[] = {
      {"on a part's start, next goes to the following part", chorus, Move::next, 4 * kBarTicks},
      {"half a beat in, previous goes to the part before", chorus + 480, Move::previous, 0},
      {"two beats in, previous goes back to the part's start", chorus + 1920, Move::previous,
       chorus},
      {"in the last part, next does nothing", 7 * kBarTicks, Move::next, 7 * kBarTicks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ShowRig rig;
    rig.install(fourParts());
    rig.engine->transport().seek(c.at);
    if (c.move == Move::next) {
      rig.engine->transport().nextPart();
    } else {
      rig.engine->transport().previousPart();
    }
    EXPECT_EQ(rig.engine->transport().currentSongFrame(), frameOfTick(c.lands));
  }
  test::ShowRig rig;
  rig.install(fourParts());
  EXPECT_EQ(rig.engine->transport().currentPart()->name, "Intro");
  rig.engine->transport().seek(chorus);
  EXPECT_EQ(rig.engine->transport().currentPart()->name, "Chorus");
  rig.engine->transport().jumpToPart(int64_t{-1});
  rig.engine->transport().jumpToPart(int64_t{4});
  rig.engine->transport().jumpToPart(Uuid::random());
  EXPECT_EQ(rig.engine->transport().currentSongFrame(), frameOfTick(chorus));
}

// An endless vamp follows a jump to another part; a counted one stays.
TEST(EngineTransport, EndlessVampFollowsAPartJump) {
  for (const std::optional<int64_t> count : {std::optional<int64_t>(), std::optional<int64_t>(4)}) {
    test::ShowRig rig;
    const Song song = fourParts();
    rig.install(song);
    rig.engine->loops().setVamp(song.parts[2].id, count, false);
    rig.engine->transport().jumpToPart(song.parts[1].id);
    EXPECT_EQ(rig.logHas("Vamp moved to 'Chorus'"), !count);
    EXPECT_EQ(rig.engine->state().vampPartID, count ? song.parts[2].id : song.parts[1].id);
    EXPECT_EQ(rig.engine->transport().currentSongFrame(), 2 * kBarFrames);
  }
}

// A decoded output that plays song 0 continuously up to `line`, then from
// `target` on.
void expectJump(const std::vector<test::Decoded>& out, int64_t line, int64_t target) {
  for (size_t i = 0; i < out.size(); ++i) {
    const int64_t want = static_cast<int64_t>(i) < line ? static_cast<int64_t>(i)
                                                        : target + static_cast<int64_t>(i) - line;
    ASSERT_EQ(out[i].frame, want) << "output sample " << i;
  }
}

// A jump waiting for its bar line while the song is restaged in place: kept
// on its line when the line is still ahead, moved to the next line (with the
// log line) when the restage let it pass.
TEST(EngineTransport, JumpKeptAcrossARestage) {
  for (const bool linePasses : {false, true}) {
    SCOPED_TRACE(linePasses);
    test::ShowRig rig(1, 12);
    rig.install(Song::make(Uuid::random(), "Long"));
    EngineTransport& transport = rig.engine->transport();
    rig.engine->settings().setQuantization(Quantization::bar());
    transport.play(false);
    auto out = rig.render(30000, {500});
    transport.seek(9, 1);
    EXPECT_TRUE(transport.jumpWaiting(rig.engine->renderer().readStatus()));
    const auto next = transport.nextJump();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->kind, NextJump::Kind::inSong);
    EXPECT_EQ(next->atTick, kBarTicks);
    EXPECT_EQ(next->toTick, 8 * kBarTicks);
    const auto keep = transport.jumpToKeep(rig.engine->renderer().readStatus());
    ASSERT_TRUE(keep);
    EXPECT_TRUE(keep->second);
    // The restage: the song staged again where it plays, at once; the
    // renderer's pending jump is replaced by it.
    const LoadedSong& song = *rig.engine->songs().current();
    transport.stageSeek(song, transport.currentSongFrame(), false);
    rig.engine->songs().runStemReader();
    auto more = rig.render(linePasses ? kBarFrames + 4000 - 30000 : 20000, {500});
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_NE(transport.requantizePendingJump(keep->first, nullptr), 0);
    EXPECT_EQ(rig.logHas("Jump kept: its line had passed — on the next one"), linePasses);
    more = rig.render(2 * kBarFrames + 1000 - static_cast<int64_t>(out.size()), {500});
    out.insert(out.end(), more.begin(), more.end());
    EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
    expectJump(out, linePasses ? 2 * kBarFrames : kBarFrames, 8 * kBarFrames);
  }
}

// Cancelling twice: the first withdraws the waiting jump, the second finds
// nothing; the renderer confirms the withdrawal on the next poll.
TEST(EngineTransport, CancelJumpTwice) {
  test::ShowRig rig(1, 12);
  rig.install(Song::make(Uuid::random(), "Long"));
  EngineTransport& transport = rig.engine->transport();
  rig.engine->settings().setQuantization(Quantization::bar());
  transport.play(false);
  rig.render(30000, {500});
  transport.seek(9, 1);
  rig.render(500, {500});
  EXPECT_TRUE(transport.cancelJump());
  EXPECT_FALSE(transport.cancelJump());
  EXPECT_EQ(transport.jumpCancelsRequested(), 1);
  rig.render(500, {500});
  EXPECT_EQ(transport.confirmedJumpCancels(), 1);
  EXPECT_FALSE(transport.jumpWaiting(rig.engine->renderer().readStatus()));
  // Nothing requested: the next jump is what the armed event plans.
  const auto next = transport.nextJump();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->kind, NextJump::Kind::stop);
  EXPECT_EQ(next->atTick, 12 * kBarTicks);
}

// Where a jump aimed at a time lands: unchanged while stopped, on the bar
// while playing with the landing grid on the bar.
TEST(EngineTransport, LandingSeconds) {
  test::ShowRig rig(1, 12);
  rig.install(Song::make(Uuid::random(), "Long"));
  EngineTransport& transport = rig.engine->transport();
  EXPECT_DOUBLE_EQ(transport.landingSeconds(5.3), 5.3);
  rig.engine->settings().setQuantization(Quantization::bar());
  transport.play(false);
  rig.render(2000, {500});
  EXPECT_DOUBLE_EQ(transport.landingSeconds(5.3), 4.0);
}

}  // namespace
}  // namespace tavrin
