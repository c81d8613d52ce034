#include "TavrinCore/placement/CrossfadeSpan.h"

#include <algorithm>

namespace tavrin {

CrossfadeGains CrossfadeSpan::gains(int64_t frame) const noexcept {
  double t = 1.0;
  if (start < end) t = static_cast<double>(frame - start) / static_cast<double>(end - start);
  t = std::clamp(t, 0.0, 1.0);
  const CrossfadeGains g = CrossfadeCurve::gains(t, kind, shape);
  return {gainA * g.a, gainB * g.b};
}

}  // namespace tavrin
