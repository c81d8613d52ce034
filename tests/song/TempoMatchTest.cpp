#include <gtest/gtest.h>

#include "TavrinCore/song/Song.h"

namespace tavrin {
namespace {

using Back = TempoMatch::Back;

Song plain() {
  return Song::make(Uuid::random(), "Song");
}

Song withWarp(double ratio, int64_t semitones) {
  Song s = plain();
  s.warp = Warp::make(ratio, semitones);
  return s;
}

TEST(TempoMatch, BackAndReturns) {
  EXPECT_EQ(TempoMatch::make(1.0, Back{8, 4}).back, std::nullopt);
  const TempoMatch m = TempoMatch::make(1.05, Back{8, 4});
  ASSERT_TRUE(m.back);
  const auto returns = m.ramps(plain());
  ASSERT_EQ(returns.size(), 1u);
  EXPECT_EQ(returns[0].startTick, 30720);
  EXPECT_EQ(returns[0].endTick, 46080);
  EXPECT_EQ(returns[0].toRatio, 1.0);
  EXPECT_EQ(TempoMatch::make(1.05, Back{8, 4}).ramps(withWarp(1.1, 0))[0].toRatio, 1.1);
  EXPECT_EQ(Back::make(-3, 0), (Back{0, 1}));
  EXPECT_EQ(TempoMatch::none(), TempoMatch{});
  EXPECT_EQ(TempoMatch::none().keyCarry, 0);
  // Once a stage is set, the back no longer matters.
  TempoMatch staged = m;
  staged.stage = std::vector<TempoReturn>{};
  EXPECT_TRUE(staged.ramps(plain()).empty());
  EXPECT_NE(std::hash<TempoMatch>()(m), std::hash<TempoMatch>()(staged));
}

TEST(TempoMatch, MatchedSongs) {
  struct Case {
    const char* name;
    Song song;
    double factor;
    std::optional<double> ratio;  // none: the song is unchanged
  };
  const Case cases[] = {
      {"fast", plain(), 1.5, 1.25},
      {"slow", plain(), 0.5, 0.75},
      {"rounded", plain(), 1.0123456, 1.0123},
      {"zero", plain(), 0, std::nullopt},
      {"one", plain(), 1, std::nullopt},
      {"own ratio", withWarp(1.1, 0), 1.2, 1.25},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Song m = c.song.matched(c.factor);
    if (c.ratio) {
      ASSERT_TRUE(m.warp);
      EXPECT_DOUBLE_EQ(m.warp->tempoRatio, *c.ratio);
    } else {
      EXPECT_EQ(m, c.song);
    }
    EXPECT_EQ(m.tempoMap, c.song.tempoMap);
  }
  Song own = withWarp(1.1, 3);
  own.warp->ramps = {TempoReturn::make(1.0, 0, 3840)};
  own.warp->keySteps = {KeyStep::make(3840, 2)};
  const Song m = own.matched(1.2);
  EXPECT_TRUE(m.warp->ramps.empty());
  EXPECT_TRUE(m.warp->keySteps.empty());
  EXPECT_EQ(m.warp->semitones, 3);

  TempoMatch carry;
  carry.keyCarry = 5;
  EXPECT_EQ(withWarp(1, 10).matched(carry).warp->semitones, 12);
  carry.keyCarry = -3;
  EXPECT_EQ(plain().matched(carry).warp->semitones, -3);
  carry.keyCarry = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(withWarp(1, 10).matched(carry).warp->semitones, 12);
}

TEST(TempoMatch, KeySteps) {
  TempoMatch m;
  m.keySteps = {{3840, 2}};
  EXPECT_EQ(m.keyChanged({9600, 2}).keySteps, (std::vector<KeyStep>{{3840, 2}}));
  m.keySteps = {{3840, 2}, {19200, 5}};
  EXPECT_EQ(m.keyChanged({9600, 2}).keySteps, (std::vector<KeyStep>{{3840, 2}}));
  EXPECT_EQ(m.keyChanged({9600, 4}).keySteps, (std::vector<KeyStep>{{3840, 2}, {9600, 4}}));
  EXPECT_TRUE(TempoMatch{}.keyChanged({100, 0}).keySteps.empty());
  EXPECT_EQ(m.keyOffset(0), 0);
  EXPECT_EQ(m.keyOffset(3840), 2);
  EXPECT_EQ(m.keyOffset(19200), 5);
  const Song s = plain().matched(m);
  EXPECT_EQ(s.warp->keySteps, m.keySteps);
}

TEST(TempoMatch, ChangesWhilePlaying) {
  const Song song = plain();
  // A match ramping back from 1.2 over bars 2 … 6 (ticks 7680 … 23040).
  const TempoMatch m = TempoMatch::make(1.2, Back{2, 4});
  // A step at tick 15360 to the ratio playing there keeps only the cut return.
  const double there = m.ratio(15360, song);
  EXPECT_GT(there, 1.0);
  EXPECT_LT(there, 1.2);
  const TempoMatch step = m.changed(TempoReturn::step(there, 15360), song);
  ASSERT_TRUE(step.stage);
  ASSERT_EQ(step.stage->size(), 1u);
  EXPECT_EQ((*step.stage)[0].startTick, 7680);
  EXPECT_EQ((*step.stage)[0].endTick, 15360);
  EXPECT_NEAR((*step.stage)[0].toRatio, there, 1e-9);
  // A ramp from s to e always ends up last.
  const TempoReturn ramp = TempoReturn::make(0.9, 15360, 19200);
  const TempoMatch ramped = m.changed(ramp, song);
  ASSERT_EQ(ramped.stage->size(), 2u);
  EXPECT_EQ(ramped.stage->back(), ramp);
  EXPECT_EQ(ramped.factor, m.factor);
  EXPECT_NEAR(ramped.ratio(19200, song), 0.9, 1e-9);
  // A change after every return keeps them all.
  const TempoMatch late = m.changed(TempoReturn::step(1.05, 30720), song);
  EXPECT_EQ(late.stage->size(), 2u);
  EXPECT_EQ(late.stage->front(), m.ramps(song).front());
}

}  // namespace
}  // namespace tavrin
