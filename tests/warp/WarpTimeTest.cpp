#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "TavrinCore/timebase/WarpTime.h"

namespace tavrin {
namespace {

using Ramp = WarpTime::Ramp;
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(WarpTime, NormalisesRatioAndRamps) {
  struct Case {
    const char* name;
    double ratio;
    std::vector<Ramp> ramps;
    double expectedRatio;
    std::vector<Ramp> expectedRamps;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"zero ratio", 0, {}, 1, {}},
      {"negative ratio", -2, {}, 1, {}},
      {"NaN ratio", nan, {}, 1, {}},
      {"infinite ratio", inf, {}, 1, {}},
      {"out of order ramp dropped, later kept",
       1,
       {{2, 10, 12}, {1.5, 5, 6}, {1.5, 20, 21}},
       1,
       {{2, 10, 12}, {1.5, 20, 21}}},
      {"ramp to the ratio in force dropped", 1, {{1, 0, 4}}, 1, {}},
      {"end before start dropped", 1, {{2, 5, 4}}, 1, {}},
      {"step kept", 1, {{2, 4, 4}}, 1, {{2, 4, 4}}},
      {"non-finite target dropped", 1, {{nan, 1, 2}, {inf, 3, 4}, {0, 5, 6}}, 1, {}},
  };
  for (const Case& c : cases) {
    const WarpTime w = WarpTime::make(c.ratio, c.ramps);
    EXPECT_EQ(w.ratio, c.expectedRatio) << c.name;
    EXPECT_EQ(w.ramps, c.expectedRamps) << c.name;
  }
}

TEST(WarpTime, PlayedAndRecordedTimes) {
  const WarpTime constant = WarpTime::make(1.25, std::vector<Ramp>{});
  EXPECT_DOUBLE_EQ(constant.played(10), 8);
  EXPECT_DOUBLE_EQ(constant.recorded(8), 10);
  EXPECT_EQ(constant.conformedFrames(44101, 48000), 35280);
  EXPECT_DOUBLE_EQ(constant.originalFrame(100, 48000), 125);
  EXPECT_EQ(WarpTime::identity().conformedFrames(44101, 48000), 44101);

  const WarpTime ramp = WarpTime::make(1, Ramp{2, 0, 10});
  EXPECT_NEAR(ramp.played(10), 10 * std::log(2.0), 1e-12);
  EXPECT_DOUBLE_EQ(ramp.ratioAtRecorded(5), 1.5);
  for (const double x : {-3.0, 0.0, 2.5, 9.99, 10.0, 17.0})
    EXPECT_NEAR(ramp.recorded(ramp.played(x)), x, 1e-9) << x;
  EXPECT_EQ(ramp.conformedFrames(480000, 48000),
            static_cast<int64_t>(std::floor(48000 * 10 * std::log(2.0))));

  const WarpTime step = WarpTime::make(1, Ramp{2, 4, 4});
  EXPECT_EQ(step.ratioAtRecorded(4), 1);
  EXPECT_EQ(step.ratioAfterRecorded(4), 2);
  EXPECT_DOUBLE_EQ(step.played(6), 5);
  EXPECT_DOUBLE_EQ(step.ratioAtPlayed(4.5), 2);

  EXPECT_DOUBLE_EQ(WarpTime::make(1, Ramp{2, -2, 2}).played(0), 0);
}

TEST(WarpTime, RatioSummaries) {
  const WarpTime w = WarpTime::make(1.1, std::vector<Ramp>{{1.3, 1, 2}, {0.9, 3, 4}});
  EXPECT_EQ(w.maxRatio(), 1.3);
  EXPECT_EQ(w.finalRatio(), 0.9);
  EXPECT_EQ(WarpTime::make(1.1, std::vector<Ramp>{}).finalRatio(), 1.1);
  EXPECT_TRUE(WarpTime::identity().isIdentity());
  EXPECT_FALSE(w.isIdentity());
}

TEST(WarpTime, ZonesAndShift) {
  const WarpTime w = WarpTime::make(1, Ramp{2, 3, 5});
  EXPECT_EQ(w.zone(1, 2), std::optional<size_t>(0));
  EXPECT_EQ(w.zone(5, 9), std::optional<size_t>(1));
  EXPECT_EQ(w.zone(2, 4), std::nullopt);
  EXPECT_EQ(w.zone(1, 3), std::optional<size_t>(0));  // touching the start
  EXPECT_EQ(WarpTime::identity().zone(-5, 50), std::optional<size_t>(0));

  EXPECT_EQ(w.shifted(0), w);
  EXPECT_EQ(w.shifted(2).ramps, (std::vector<Ramp>{{2, 1, 3}}));
}

TEST(WarpTime, FirstDifference) {
  struct Case {
    WarpTime a, b;
    double expected;
  };
  const Case cases[] = {
      {WarpTime::make(1, std::vector<Ramp>{}), WarpTime::make(1.1, std::vector<Ramp>{}), -inf},
      {WarpTime::make(1, Ramp{2, 10, 20}), WarpTime::make(1, Ramp{2, 10, 20}), inf},
      {WarpTime::make(1, Ramp{2, 10, 20}), WarpTime::make(1, std::vector<Ramp>{}), 10},
      {WarpTime::make(1, Ramp{2, 10, 20}), WarpTime::make(1, Ramp{2, 10, 30}), 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.firstDifference(c.b), c.expected);
    EXPECT_EQ(c.b.firstDifference(c.a), c.expected);
  }
}

// Any warp that survives normalisation maps played time back onto recorded
// time.
TEST(WarpTime, RecordedUndoesPlayedOnGeneratedWarps) {
  std::mt19937_64 random(15);
  std::uniform_real_distribution<double> ratio(0.5, 2.0), gap(0.0, 20.0), len(0.0, 15.0),
      at(-10.0, 200.0);
  for (int round = 0; round < 300; ++round) {
    std::vector<Ramp> ramps;
    double t = gap(random) - 5;
    const int count = static_cast<int>(random() % 5);
    for (int i = 0; i < count; ++i) {
      const double start = t + gap(random);
      const double end = random() % 3 == 0 ? start : start + len(random);
      ramps.push_back({ratio(random), start, end});
      t = end;
    }
    const WarpTime w = WarpTime::make(ratio(random), ramps);
    for (int i = 0; i < 20; ++i) {
      const double x = at(random);
      EXPECT_NEAR(w.recorded(w.played(x)), x, 1e-7 * std::max(1.0, std::fabs(x)))
          << "round " << round << " x " << x;
    }
  }
}

}  // namespace
}  // namespace tavrin
