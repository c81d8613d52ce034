#include "TavrinCore/placement/FadeCurve.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace {

double exponent(double clampedShape) {
  return 1.0 + 3.0 * std::fabs(clampedShape);
}

double finiteOrZeroClamped(double s) {
  return std::isfinite(s) ? std::clamp(s, -1.0, 1.0) : 0.0;
}

}  // namespace

double FadeCurve::clamp(double shape) noexcept {
  return std::isfinite(shape) ? std::clamp(shape, -1.0, 1.0) : 0.0;
}

double FadeCurve::fadeIn(double t, double shape) noexcept {
  // NaN progress counts as the start of the fade.
  const double x = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  const double s = clamp(shape);
  if (s == 0.0) return x;
  const double e = exponent(s);
  if (s < 0.0) return std::pow(x, e);
  return 1.0 - std::pow(1.0 - x, e);
}

double FadeCurve::fadeOut(double t, double shape) noexcept {
  const double x = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  return fadeIn(std::clamp(1.0 - x, 0.0, 1.0), shape);
}

double FadeCurve::halfPoint(double shape) noexcept {
  const double s = clamp(shape);
  if (s == 0.0) return 0.5;
  const double e = exponent(s);
  if (s < 0.0) return std::pow(2.0, -1.0 / e);
  return 1.0 - std::pow(2.0, -1.0 / e);
}

double FadeCurve::shapeFromHalfPoint(double h) noexcept {
  if (!std::isfinite(h)) return 0.0;
  h = std::clamp(h, 0.1591035847462855, 0.8408964152537145);
  if (std::fabs(h - 0.5) < 1e-12) return 0.0;
  double s;
  if (h < 0.5) {
    s = (-std::log(2.0) / std::log(1.0 - h) - 1.0) / 3.0;
  } else {
    s = (-std::log(2.0) / std::log(h) - 1.0) / -3.0;
  }
  return finiteOrZeroClamped(s);
}

double FadeCurve::middle(double shape) noexcept {
  const double s = clamp(shape);
  if (s == 0.0) return 0.5;
  const double e = exponent(s);
  if (s < 0.0) return std::pow(2.0, -e);
  return 1.0 - std::pow(2.0, -e);
}

double FadeCurve::shapeFromMiddle(double m, double snap) noexcept {
  if (!std::isfinite(m)) return 0.0;
  if (std::fabs(m - 0.5) <= snap) return 0.0;
  m = std::clamp(m, 0.0625, 0.9375);
  double s;
  if (m > 0.5) {
    s = (std::log(1.0 - m) / -std::log(2.0) - 1.0) / 3.0;
  } else {
    s = (std::log(m) / -std::log(2.0) - 1.0) / -3.0;
  }
  return finiteOrZeroClamped(s);
}

double FadeCurve::shapeThrough(double t, double g) noexcept {
  if (!std::isfinite(t) || !std::isfinite(g)) return 0.0;
  g = std::clamp(g, 1e-9, 0.999999999);
  if (t < 1e-6) t = 1e-6;
  if (t >= 0.999999) t = 0.999999;
  if (std::fabs(g - t) < 1e-12) return 0.0;
  double s;
  if (t < g) {
    s = (std::log(1.0 - g) / std::log(1.0 - t) - 1.0) / 3.0;
  } else {
    s = (std::log(g) / std::log(t) - 1.0) / -3.0;
  }
  return finiteOrZeroClamped(s);
}

std::vector<GainPiece> FadeCurve::pieces(int64_t start, int64_t end, float from, float to,
                                         double shape, bool rising) {
  std::vector<GainPiece> result;
  const int64_t len = end - start;
  if (len < 1) return result;
  if (!std::isfinite(shape) || clamp(shape) == 0.0) {
    result.push_back({start, end, from, to});
    return result;
  }
  const double s = clamp(shape);
  const int64_t n = std::min<int64_t>(len, pieceCount);
  int64_t previousEnd = start;
  float previousGain = from;
  for (int64_t k = 1; k <= n; ++k) {
    int64_t pieceEnd;
    float gain;
    if (k == n) {
      if (end <= previousEnd) break;
      pieceEnd = end;
      gain = to;
    } else {
      pieceEnd = start + timemath::roundedInt64(static_cast<double>(len) * static_cast<double>(k) /
                                                static_cast<double>(n));
      if (pieceEnd <= previousEnd) continue;
      const double u = static_cast<double>(pieceEnd - start) / static_cast<double>(len);
      const double progress = rising ? fadeIn(u, s) : 1.0 - fadeIn(1.0 - u, s);
      gain = from + (to - from) * static_cast<float>(progress);
    }
    result.push_back({previousEnd, pieceEnd, previousGain, gain});
    previousEnd = pieceEnd;
    previousGain = gain;
  }
  return result;
}

}  // namespace tavrin
