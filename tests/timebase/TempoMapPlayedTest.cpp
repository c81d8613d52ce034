#include <gtest/gtest.h>

#include <cmath>

#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/WarpTime.h"

namespace tavrin {
namespace {

using Ramp = WarpTime::Ramp;

TempoMap flat(double bpm) {
  return TempoMap({TempoEvent{0, bpm, {}, {}}}, {MeterEvent{0, {}}});
}

TEST(TempoMapPlayed, ScaledKeepsMapForUnusableRatiosAndClamps) {
  const TempoMap map = flat(950);
  for (const double r : {1.0, 0.0, -1.0, std::nan("")}) EXPECT_EQ(map.scaled(r), map) << r;
  EXPECT_EQ(map.scaled(1.1).tempoEvents()[0].bpm, 999);
  const TempoMap ramped({TempoEvent{0, 100, 140.0, 9600}, TempoEvent{19200, 90, {}, {}}},
                        {MeterEvent{0, {}}});
  const TempoMap s = ramped.scaled(0.5);
  EXPECT_EQ(s.tempoEvents()[0], (TempoEvent{0, 50, 70.0, 9600}));
  EXPECT_EQ(s.tempoEvents()[1].bpm, 45);
  EXPECT_EQ(ramped.played(WarpTime::make(1.1, std::vector<Ramp>{})), ramped.scaled(1.1));
}

TEST(TempoMapPlayed, WarpRampsAndSteps) {
  struct Case {
    const char* name;
    WarpTime warp;
    std::vector<TempoEvent> expected;
  };
  const Case cases[] = {
      {"ramp to 1.2 from 10 s to 20 s",
       WarpTime::make(1, Ramp{1.2, 10, 20}),
       {{0, 120, {}, {}}, {19200, 120, 144.0, 19200}, {38400, 144, {}, {}}}},
      {"step to 1.5 at 10 s",
       WarpTime::make(1, Ramp{1.5, 10, 10}),
       {{0, 120, {}, {}}, {19200, 180, {}, {}}}},
      {"ramp whose ends round to one tick",
       WarpTime::make(1, Ramp{2, 10, 10.0001}),
       {{0, 120, {}, {}}, {19200, 120, 240.0, 1}, {19201, 240, {}, {}}}},
      {"ramp from before zero",
       WarpTime::make(1, Ramp{2, -5, 5}),
       {{0, 180, 240.0, 9600}, {9600, 240, {}, {}}}},
      {"constant stretch between two ramps",
       WarpTime::make(1, std::vector<Ramp>{{2, 0, 5}, {1, 10, 10}}),
       {{0, 120, 240.0, 9600}, {9600, 240, {}, {}}, {19200, 120, {}, {}}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(flat(120).played(c.warp).tempoEvents(), c.expected) << c.name;
}

TEST(TempoMapPlayed, InputRampGetsQuarterBreakpoints) {
  const TempoMap map({TempoEvent{0, 100, 140.0, 9600}}, {MeterEvent{0, {}}});
  const WarpTime warp = WarpTime::make(1, Ramp{1.5, 0, map.seconds(9600)});
  const TempoMap played = map.played(warp);
  const auto& events = played.tempoEvents();
  ASSERT_EQ(events.size(), 11u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(events[i].tick, static_cast<int64_t>(960 * i));
    EXPECT_EQ(events[i].rampTicks, std::optional<int64_t>(960));
  }
  EXPECT_DOUBLE_EQ(events.back().bpm, 210);
  // Every beat still sits on the played time of its recorded seconds.
  for (const int64_t tick : {0, 960, 4800, 9600, 20000})
    EXPECT_NEAR(played.seconds(tick), warp.played(map.seconds(tick)), 2e-3) << tick;
}

TEST(TempoMapPlayed, EventAtRampEndIsNotCopiedTwice) {
  const TempoMap map({TempoEvent{0, 120, {}, {}}, TempoEvent{38400, 100, {}, {}}},
                     {MeterEvent{0, {}}});
  const auto events = map.played(WarpTime::make(1, Ramp{1.2, 10, 20})).tempoEvents();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2], (TempoEvent{38400, 120, {}, {}}));
}

}  // namespace
}  // namespace tavrin
