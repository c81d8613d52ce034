#include "TavrinCore/placement/CrossfadeCurve.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TavrinCore/placement/CrossfadeSpan.h"
#include "TavrinCore/realtime/RealtimeScope.h"
#include "support/RealtimeGuard.h"

namespace tavrin {

TEST(CrossfadeCurve, GainsOfBothLaws) {
  struct Case {
    const char* name;
    double t;
    CrossfadeKind kind;
    double shape;
    float a, b;
  };
  const float mid = static_cast<float>(std::cos(M_PI / 4));
  const Case cases[] = {
      {"equal power middle", 0.5, CrossfadeKind::equalPower, 0.0, mid, mid},
      {"equal gain middle", 0.5, CrossfadeKind::equalGain, 0.0, 0.5f, 0.5f},
      {"equal power start", 0.0, CrossfadeKind::equalPower, 0.0, 1.0f, 0.0f},
      {"equal gain start", 0.0, CrossfadeKind::equalGain, 0.7, 1.0f, 0.0f},
      {"equal gain end", 1.0, CrossfadeKind::equalGain, 0.0, 0.0f, 1.0f},
      {"equal power end", 1.0, CrossfadeKind::equalPower, 0.0,
       static_cast<float>(std::cos(M_PI / 2)), 1.0f},
      {"t beyond 1", 3.0, CrossfadeKind::equalGain, 0.0, 0.0f, 1.0f},
      {"shaped", 0.5, CrossfadeKind::equalGain, 1.0, 0.0625f, 0.9375f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CrossfadeGains g;
    {
      RealtimeScope scope;
      g = CrossfadeCurve::gains(c.t, c.kind, c.shape);
    }
    EXPECT_EQ(g.a, c.a);
    EXPECT_EQ(g.b, c.b);
  }
}

TEST(CrossfadeSpan, GainsAlongTheSpanIncludeRegionGains) {
  // The stem reader asks per frame: every answer is worked out under the
  // realtime guard.
  auto gains = [](const CrossfadeSpan& span, int64_t frame) {
    return test::inRealtime([&] { return span.gains(frame); });
  };
  const CrossfadeSpan span{1000, 2000, 0, 0, 0.5f, 2.0f, CrossfadeKind::equalGain, 0.0};
  EXPECT_EQ(gains(span, 1000), (CrossfadeGains{0.5f, 0.0f}));
  EXPECT_EQ(gains(span, 1500), (CrossfadeGains{0.25f, 1.0f}));
  EXPECT_EQ(gains(span, 2500), (CrossfadeGains{0.0f, 2.0f}));  // beyond: limited
  EXPECT_EQ(gains(span, 0), (CrossfadeGains{0.5f, 0.0f}));
  // Without length: the pair of its end at every frame.
  const CrossfadeSpan point{7, 7, 0, 0, 0.8f, 0.6f, CrossfadeKind::equalPower, 0.0};
  EXPECT_EQ(gains(point, 0).b, 0.6f);
  EXPECT_EQ(gains(point, 0).a, 0.8f * static_cast<float>(std::cos(M_PI / 2)));
  const CrossfadeSpan gainPoint{7, 7, 0, 0, 0.8f, 0.6f, CrossfadeKind::equalGain, 0.0};
  EXPECT_EQ(gains(gainPoint, 100), (CrossfadeGains{0.0f, 0.6f}));
  // A shaped span, where the curve raises to a power.
  const CrossfadeSpan shaped{0, 100, 0, 0, 1.0f, 1.0f, CrossfadeKind::equalPower, -0.5};
  const auto half = gains(shaped, 50);
  EXPECT_GT(half.a, 0.0f);
  EXPECT_GT(half.b, 0.0f);
}

}  // namespace tavrin
