#include <gtest/gtest.h>

#include "engine/ShowRig.h"

namespace tavrin {
namespace {

using test::kBarTicks;

Song twoParts() {
  Song song = Song::make(Uuid::random(), "Loops");
  song.parts = {test::part("Verse", 1, 2), test::part("Chorus", 3, 4)};
  return song;
}

// Vamp and repeat commands: refusals, limits and count steps.
TEST(EngineLoops, CommandsKeepCountsWithinTheirLimits) {
  test::ShowRig rig;
  const Song song = twoParts();
  rig.install(song);
  EngineLoops& loops = rig.engine->loops();
  const auto& state = rig.engine->state();

  loops.setVamp(song.parts[0].id, 1, false);
  EXPECT_TRUE(rig.logHas("Vamp ×1: one play, no loop"));
  EXPECT_FALSE(loops.vampOn());

  loops.setVamp(song.parts[0].id, 5000, false);
  EXPECT_EQ(state.vampCount, 999);
  EXPECT_TRUE(rig.logHas("Vamp on: 'Verse' 999×"));
  // A marker firing again on the running vamp leaves the count alone.
  loops.setVamp(song.parts[0].id, 3, true);
  EXPECT_EQ(state.vampCount, 999);
  loops.setVamp(song.parts[0].id, 4, false);
  EXPECT_EQ(state.vampCount, 4);
  EXPECT_TRUE(rig.logHas("Vamp: 4× (play 1)"));
  loops.toggleVampInfinite();
  EXPECT_EQ(state.vampCount, std::nullopt);
  loops.toggleVampInfinite();
  EXPECT_EQ(state.vampCount, 4);
  loops.vampFewer();
  EXPECT_EQ(state.vampCount, 3);
  loops.vampMore();
  EXPECT_EQ(state.vampCount, 4);
  loops.setVamp(false);
  EXPECT_TRUE(rig.logHas("Vamp off"));
  EXPECT_FALSE(loops.vampOn());

  loops.setRepeat(16, 9, 2, false);  // empty: nothing at all
  EXPECT_FALSE(loops.vampOn());
  loops.setRepeat(1, 2, 1, false);
  EXPECT_TRUE(rig.logHas("Repeat ×1: one play, no repeat"));
  loops.setRepeat(1, 2, 3, false);
  EXPECT_TRUE(rig.logHas("Repeat on: bars 1 – 2 3×"));
  EXPECT_EQ(state.repeatRange, (std::pair<int64_t, int64_t>{0, 2 * kBarTicks}));
  loops.setVampCount(std::nullopt);
  EXPECT_TRUE(rig.logHas("Repeat: a repeat plays a number of times, never ∞"));
  EXPECT_EQ(state.vampCount, 3);
  EXPECT_TRUE(rig.logHas("Armed: loop the repeat (play 1 of 3) at 00:04.000"));
  // Bars near the integer limits saturate instead of overflowing.
  loops.setRepeat(INT64_MAX - 1, INT64_MAX, 2, false);
  loops.setRepeat(INT64_MIN, INT64_MIN + 1, 2, false);
  EXPECT_TRUE(loops.vampOn());
}

// The cycle: setting the same range does nothing; another range while off
// only resets the count; switching it on arms the loop back.
TEST(EngineLoops, CycleArmsOnlyWhenOn) {
  test::ShowRig rig;
  rig.install(twoParts());
  EngineLoops& loops = rig.engine->loops();
  const size_t lines = rig.engine->log().size();
  loops.setCycleRange(std::pair<int64_t, int64_t>{0, kBarTicks});
  loops.setCycleRange(std::pair<int64_t, int64_t>{0, kBarTicks});
  EXPECT_EQ(rig.engine->log().size(), lines);
  loops.setCycleEnabled(true);
  EXPECT_TRUE(rig.logHas("Armed: cycle back at 00:02.000"));
  EXPECT_EQ(rig.engine->state().armedEventLabel, "cycle back at 00:02.000");
  loops.setCycleEnabled(false);
  EXPECT_EQ(rig.engine->state().armedEventLabel, "stop at the song end (00:16.000)");
}

// The loop to play next: counts of one never loop, markers behind the
// playhead are passed over, the earlier of two equal loops wins.
TEST(EngineLoops, LoopSources) {
  test::ShowRig rig;
  Song song = twoParts();
  const auto repeat = [](int64_t tick, int64_t from, int64_t through, int64_t count) {
    ActionMarker marker;
    marker.id = Uuid::random();
    marker.tick = tick;
    marker.action.value = MarkerAction::RepeatBars{from, through, count};
    return marker;
  };
  song.markers = {repeat(0, 1, 1, 1), repeat(kBarTicks / 2, 1, 2, 2),
                  repeat(kBarTicks / 2 + 1, 2, 2, 3)};
  rig.install(song);
  const EngineLoops& loops = rig.engine->loops();
  auto source = loops.loopSource(0);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->count, 2);  // both end with bar 2: the earlier marker wins
  EXPECT_EQ(source->upper, 2 * kBarTicks);
  source = loops.loopSource(48001);  // the first repeat's marker lies behind
  ASSERT_TRUE(source);
  EXPECT_EQ(source->count, 3);
  EXPECT_EQ(loops.loopSource(48100), std::nullopt);  // both markers lie behind
  rig.engine->loops().setVamp(song.parts[1].id, std::nullopt, false);
  source = loops.loopSource(10'000'000);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->partID, song.parts[1].id);
  EXPECT_EQ(source->count, std::nullopt);
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// Next and previous song step from the entry on stage; past either end
// nothing happens.
TEST(EngineSetlistSteps, NextAndPreviousSong) {
  test::ShowRig rig(3, 2);
  EngineSetlist& setlist = rig.engine->setlist();
  setlist.previousSong();  // nothing loaded: entry 1
  ASSERT_TRUE(rig.engine->songs().current());
  EXPECT_EQ(rig.engine->songs().current()->entryIndex, 0);
  setlist.nextSong();
  setlist.nextSong();
  EXPECT_EQ(rig.engine->songs().current()->entryIndex, 2);
  setlist.nextSong();
  EXPECT_EQ(rig.engine->songs().current()->entryIndex, 2);
  setlist.previousSong();
  EXPECT_EQ(rig.engine->songs().current()->entryIndex, 1);
}

// The live crossfade switch logs what launches do; the same value does
// nothing.
TEST(EngineSetlistSteps, LiveCrossfadeSwitch) {
  test::ShowRig rig(2, 2);
  EngineSetlist& setlist = rig.engine->setlist();
  EXPECT_FALSE(setlist.liveCrossfadeOn());
  setlist.setLiveCrossfade(true);
  EXPECT_TRUE(rig.logHas("Live X on: launches crossfade over 4 bars"));
  EXPECT_TRUE(setlist.liveCrossfadeOn());
  const size_t lines = rig.engine->log().size();
  setlist.setLiveCrossfade(true);
  EXPECT_EQ(rig.engine->log().size(), lines);
  setlist.setLiveCrossfade(false);
  EXPECT_TRUE(rig.logHas("Live X off: launches cut"));
  Setlist show = rig.setlist();
  show.liveCrossfadeBars = 1;
  rig.engine->songs().setSetlist(show);
  setlist.setLiveCrossfade(true);
  EXPECT_TRUE(rig.logHas("Live X on: launches crossfade over 1 bar"));

  test::ShowRig noShow(0);
  noShow.engine->songs().setSetlist(std::nullopt);
  noShow.engine->setlist().setLiveCrossfade(true);
  EXPECT_FALSE(noShow.engine->setlist().liveCrossfadeOn());
}

}  // namespace
}  // namespace tavrin
