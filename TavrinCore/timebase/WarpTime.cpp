#include "TavrinCore/timebase/WarpTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace {

bool nearlyEqual(double a, double b) {
  const double scale = std::max(std::fabs(a), std::fabs(b));
  return scale <= 1 ? std::fabs(a - b) <= 1e-12 : std::fabs(a - b) <= 1e-12 * scale;
}

}  // namespace

double WarpTime::cleaned(const std::vector<Ramp>& ramps, double ratio, std::vector<Ramp>& kept) {
  const double base = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
  kept.clear();
  double inForce = base;
  double previousEnd = -std::numeric_limits<double>::infinity();
  for (const Ramp& r : ramps) {
    if (!(std::isfinite(r.toRatio) && r.toRatio > 0 && std::isfinite(r.start) &&
          std::isfinite(r.end) && r.start <= r.end && r.start >= previousEnd &&
          r.toRatio != inForce))
      continue;
    kept.push_back(r);
    inForce = r.toRatio;
    previousEnd = r.end;
  }
  return base;
}

WarpTime WarpTime::make(double ratio, const std::vector<Ramp>& ramps) {
  WarpTime w;
  w.ratio = cleaned(ramps, ratio, w.ramps);
  return w;
}

WarpTime WarpTime::make(double ratio, const std::optional<Ramp>& ramp) {
  if (!ramp) return make(ratio, std::vector<Ramp>{});
  return make(ratio, std::vector<Ramp>{*ramp});
}

WarpTime WarpTime::shifted(double seconds) const {
  if (ramps.empty() || seconds == 0) return *this;
  std::vector<Ramp> moved = ramps;
  for (Ramp& r : moved) r.start -= seconds, r.end -= seconds;
  return make(ratio, moved);
}

double WarpTime::played(double t) const {
  if (ramps.empty()) return t / ratio;
  return played(t, ratio, ramps) - played(0, ratio, ramps);
}

double WarpTime::recorded(double p) const {
  if (ramps.empty()) return p * ratio;
  return recorded(p + played(0, ratio, ramps), ratio, ramps);
}

double WarpTime::originalFrame(int64_t frame, double rate) const {
  if (ramps.empty()) return ratio * static_cast<double>(frame);
  return rate * recorded(static_cast<double>(frame) / rate);
}

int64_t WarpTime::conformedFrames(int64_t frames, double rate) const {
  if (ramps.empty()) {
    if (ratio == 1) return frames;
    return timemath::flooredInt64(static_cast<double>(frames) / ratio);
  }
  return timemath::flooredInt64(rate * played(static_cast<double>(frames) / rate));
}

double WarpTime::maxRatio() const {
  double m = ratio;
  for (const Ramp& r : ramps) m = std::max(m, r.toRatio);
  return m;
}

std::optional<size_t> WarpTime::zone(double a, double b) const {
  for (size_t i = 0; i < ramps.size(); ++i) {
    if (b <= ramps[i].start) return i;
    if (a < ramps[i].end) return std::nullopt;
  }
  return ramps.size();
}

double WarpTime::played(double t, double ratio, const std::vector<Ramp>& ramps) {
  double acc = 0, e0 = 0, r = ratio;
  for (const Ramp& ramp : ramps) {
    const double q = ramp.toRatio, s = ramp.start, e = ramp.end;
    if (t <= s) return acc + (t - e0) / r;
    acc += (s - e0) / r;
    if (s < e) {
      const double k = (e - s) / (q - r);
      if (t < e) {
        const double rt = r + (q - r) * (t - s) / (e - s);
        return acc + k * std::log(rt / r);
      }
      acc += k * std::log(q / r);
    }
    e0 = e;
    r = q;
  }
  return acc + (t - e0) / r;
}

double WarpTime::recorded(double p, double ratio, const std::vector<Ramp>& ramps) {
  double p0 = 0, e0 = 0, r = ratio;
  for (const Ramp& ramp : ramps) {
    const double q = ramp.toRatio, s = ramp.start, e = ramp.end;
    const double ps = p0 + (s - e0) / r;
    if (p <= ps) return e0 + r * (p - p0);
    if (s >= e) {
      p0 = ps;
    } else {
      const double k = (e - s) / (q - r);
      const double pe = ps + k * std::log(q / r);
      if (p < pe) return s + (e - s) * (r * std::exp((p - ps) / k) - r) / (q - r);
      p0 = pe;
    }
    e0 = e;
    r = q;
  }
  return e0 + r * (p - p0);
}

double WarpTime::ratioAtRecorded(double t) const {
  double inForce = ratio;
  for (const Ramp& r : ramps) {
    if (t <= r.start) return inForce;
    if (t < r.end) return inForce + (r.toRatio - inForce) * (t - r.start) / (r.end - r.start);
    inForce = r.toRatio;
  }
  return inForce;
}

double WarpTime::ratioAfterRecorded(double t) const {
  double inForce = ratio;
  for (const Ramp& r : ramps) {
    if (t < r.start) return inForce;
    if (t < r.end) return inForce + (r.toRatio - inForce) * (t - r.start) / (r.end - r.start);
    inForce = r.toRatio;
  }
  return inForce;
}

double WarpTime::firstDifference(const WarpTime& other) const {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (!nearlyEqual(ratio, other.ratio)) return -inf;
  if (ramps == other.ramps) return inf;
  // Breakpoints of both, ascending, without repeats. Only called when a
  // plan changes, never per block.
  std::vector<double> points;
  points.reserve(2 * (ramps.size() + other.ramps.size()));
  for (const Ramp& r : ramps) points.push_back(r.start), points.push_back(r.end);
  for (const Ramp& r : other.ramps) points.push_back(r.start), points.push_back(r.end);
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  double agreed = -inf;
  for (const double x : points) {
    if (!nearlyEqual(ratioAtRecorded(x), other.ratioAtRecorded(x))) return agreed;
    if (!nearlyEqual(ratioAfterRecorded(x), other.ratioAfterRecorded(x))) return x;
    agreed = x;
  }
  return inf;
}

const WarpTime& WarpTime::identity() {
  static const WarpTime w;
  return w;
}

}  // namespace tavrin
