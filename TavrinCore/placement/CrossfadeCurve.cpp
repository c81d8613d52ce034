#include "TavrinCore/placement/CrossfadeCurve.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "TavrinCore/placement/FadeCurve.h"

namespace tavrin {

CrossfadeGains CrossfadeCurve::gains(double t, CrossfadeKind kind, double shape) noexcept {
  const double limited = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  const double x = FadeCurve::fadeIn(limited, shape);
  if (kind == CrossfadeKind::equalPower) {
    return {static_cast<float>(std::cos(x * std::numbers::pi / 2)),
            static_cast<float>(std::sin(x * std::numbers::pi / 2))};
  }
  return {static_cast<float>(1.0 - x), static_cast<float>(x)};
}

}  // namespace tavrin
