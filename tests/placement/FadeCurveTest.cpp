#include "TavrinCore/placement/FadeCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/RealtimeGuard.h"

namespace tavrin {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(FadeCurve, FadeInFollowsTheShapeFamily) {
  struct Case {
    const char* name;
    double t, shape, expected;
  };
  const Case cases[] = {
      {"straight", 0.5, 0.0, 0.5},
      {"slow start", 0.5, -1.0, 0.0625},
      {"fast start", 0.5, 1.0, 0.9375},
      {"fast start early", 0.25, 1.0, 1.0 - std::pow(0.75, 4.0)},
      {"beyond -1 acts as -1", 0.5, -7.0, 0.0625},
      {"beyond 1 acts as 1", 0.5, 3.0, 0.9375},
      {"NaN shape is straight", 0.3, kNaN, 0.3},
      {"infinite shape is straight", 0.3, kInf, 0.3},
      {"t below 0", -0.5, 0.5, 0.0},
      {"t above 1", 1.5, -0.5, 1.0},
      {"half shape", 0.5, -0.5, std::pow(0.5, 2.5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(test::inRealtime([&] { return FadeCurve::fadeIn(c.t, c.shape); }), c.expected);
  }
}

TEST(FadeCurve, FadeOutIsTheFadeInPlayedBackwards) {
  for (double s : {-1.0, -0.4, 0.0, 0.3, 1.0}) {
    SCOPED_TRACE(s);
    EXPECT_DOUBLE_EQ(FadeCurve::fadeOut(0.25, s), FadeCurve::fadeIn(0.75, s));
    EXPECT_DOUBLE_EQ(FadeCurve::fadeOut(0.0, s), 1.0);
    EXPECT_DOUBLE_EQ(FadeCurve::fadeOut(1.0, s), 0.0);
  }
}

TEST(FadeCurve, InverseFunctionsGiveTheShapeBack) {
  EXPECT_DOUBLE_EQ(FadeCurve::halfPoint(-1.0), std::pow(2.0, -0.25));
  EXPECT_EQ(FadeCurve::shapeFromHalfPoint(0.5), 0.0);
  for (int i = -20; i <= 20; ++i) {
    const double s = i / 20.0;
    SCOPED_TRACE(s);
    EXPECT_NEAR(FadeCurve::shapeFromHalfPoint(FadeCurve::halfPoint(s)), s, 1e-15);
    EXPECT_NEAR(FadeCurve::shapeFromMiddle(FadeCurve::middle(s), 0.0), s, 1e-15);
    // The fade-in really passes 0.5 at the half point, and the middle at 0.5.
    EXPECT_NEAR(FadeCurve::fadeIn(FadeCurve::halfPoint(s), s), 0.5, 1e-12);
    EXPECT_NEAR(FadeCurve::fadeIn(0.5, s), FadeCurve::middle(s), 1e-15);
  }
}

TEST(FadeCurve, InverseFunctionsLimitAndSnap) {
  struct Case {
    const char* name;
    double got, expected;
  };
  const Case cases[] = {
      {"middle near straight snaps", FadeCurve::shapeFromMiddle(0.51, 0.02), 0.0},
      {"middle below range is -1", FadeCurve::shapeFromMiddle(0.01, 0.0), -1.0},
      {"middle above range is 1", FadeCurve::shapeFromMiddle(0.99, 0.0), 1.0},
      {"middle NaN", FadeCurve::shapeFromMiddle(kNaN, 0.0), 0.0},
      {"half point NaN", FadeCurve::shapeFromHalfPoint(kNaN), 0.0},
      {"half point far low is 1", FadeCurve::shapeFromHalfPoint(0.0), 1.0},
      {"through the straight line", FadeCurve::shapeThrough(0.5, 0.5), 0.0},
      {"through the steepest point", FadeCurve::shapeThrough(0.5, 0.9375), 1.0},
      {"through below", FadeCurve::shapeThrough(0.5, 0.0625), -1.0},
      {"through NaN", FadeCurve::shapeThrough(kNaN, 0.2), 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.got, c.expected, 1e-12);
  }
  // A point on a curve gives that curve back.
  const double s = -0.35;
  EXPECT_NEAR(FadeCurve::shapeThrough(0.3, FadeCurve::fadeIn(0.3, s)), s, 1e-12);
}

TEST(FadeCurve, PiecesCutAShapedFadeIntoAtMostSixteenLinearSegments) {
  // Straight: one piece.
  auto straight = FadeCurve::pieces(100, 1100, 0.0f, 1.0f, 0.0, true);
  ASSERT_EQ(straight.size(), 1u);
  EXPECT_EQ(straight[0], (GainPiece{100, 1100, 0.0f, 1.0f}));
  EXPECT_EQ(FadeCurve::pieces(100, 1100, 0.0f, 1.0f, kNaN, true).size(), 1u);

  // Empty.
  EXPECT_TRUE(FadeCurve::pieces(50, 50, 0.0f, 1.0f, 0.5, true).empty());
  EXPECT_TRUE(FadeCurve::pieces(50, 10, 0.0f, 1.0f, 0.5, true).empty());

  // Short: one frame each.
  auto shortFade = FadeCurve::pieces(0, 10, 0.0f, 1.0f, 0.7, true);
  ASSERT_EQ(shortFade.size(), 10u);
  for (int64_t k = 0; k < 10; ++k) EXPECT_EQ(shortFade[k].end - shortFade[k].start, 1);

  // Long rising: 16 pieces ending at start + round(1000·k/16), joined, on the curve.
  const double shape = -0.6;
  auto rising = FadeCurve::pieces(2000, 3000, 0.0f, 0.5f, shape, true);
  ASSERT_EQ(rising.size(), 16u);
  int64_t previousEnd = 2000;
  float previousGain = 0.0f;
  for (int k = 1; k <= 16; ++k) {
    const auto& p = rising[static_cast<size_t>(k - 1)];
    EXPECT_EQ(p.start, previousEnd);
    EXPECT_EQ(p.end, 2000 + std::llround(1000.0 * k / 16.0));
    EXPECT_EQ(p.g0, previousGain);
    EXPECT_NEAR(p.g1, 0.5 * FadeCurve::fadeIn((p.end - 2000) / 1000.0, shape), 1e-6);
    previousEnd = p.end;
    previousGain = p.g1;
  }
  EXPECT_EQ(rising.back().g1, 0.5f);

  // Falling from g to 0 follows g × fadeOut.
  auto falling = FadeCurve::pieces(0, 1000, 0.8f, 0.0f, 0.4, false);
  ASSERT_EQ(falling.size(), 16u);
  for (const auto& p : falling) {
    EXPECT_NEAR(p.g1, 0.8 * FadeCurve::fadeOut(p.end / 1000.0, 0.4), 1e-6);
  }
  EXPECT_EQ(falling.back().g1, 0.0f);
}

TEST(GainPiece, InterpolatesLinearly) {
  auto gain = [](const GainPiece& piece, int64_t frame) {
    return test::inRealtime([&] { return piece.gain(frame); });
  };
  const GainPiece p{1000, 2000, 0.0f, 1.0f};
  EXPECT_FLOAT_EQ(gain(p, 1500), 0.5f);
  EXPECT_FLOAT_EQ(gain(p, 1000), 0.0f);
  EXPECT_FLOAT_EQ(gain(p, 1800), 0.8f);
  EXPECT_EQ(gain(GainPiece{5, 5, 0.2f, 0.7f}, 5), 0.7f);
}

}  // namespace tavrin
