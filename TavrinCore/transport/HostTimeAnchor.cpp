#include "TavrinCore/transport/HostTimeAnchor.h"

#include <cmath>

#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

int64_t HostTicks::nanoseconds(uint64_t ticks) noexcept {
  return timemath::roundedInt64(numerator * static_cast<double>(ticks) / denominator);
}

int64_t HostTicks::ticks(double seconds) noexcept {
  return timemath::roundedInt64(seconds * 1e9 * denominator / numerator);
}

std::optional<HostTimeAnchor> HostTimeAnchor::from(const audiodevice::AudioTimeStamp& stamp,
                                                   double sampleRate) {
  if (!stamp.hostTimeValid || !(sampleRate > 0.0) || !std::isfinite(stamp.sampleTime))
    return std::nullopt;
  return HostTimeAnchor{timemath::roundedInt64(stamp.sampleTime), stamp.hostTime, sampleRate};
}

static double secondsBetween(uint64_t from, uint64_t to) noexcept {
  const int64_t delta =
      to >= from ? static_cast<int64_t>(to - from) : -static_cast<int64_t>(from - to);
  return HostTicks::seconds(delta);
}

int64_t HostTimeAnchor::sampleTimeForHostTime(uint64_t forHostTime) const noexcept {
  return sampleTime + timemath::roundedInt64(sampleRate * secondsBetween(hostTime, forHostTime));
}

uint64_t HostTimeAnchor::hostTimeForSampleTime(int64_t forSampleTime,
                                               double extraSeconds) const noexcept {
  const double seconds =
      extraSeconds + static_cast<double>(forSampleTime - sampleTime) / sampleRate;
  return hostTime + static_cast<uint64_t>(HostTicks::ticks(seconds));
}

HostTimeAnchor HostTimeAnchor::measuringRate(const HostTimeAnchor& newer, double nominal,
                                             double minimumSeconds) const noexcept {
  const int64_t samples = newer.sampleTime - sampleTime;
  if (static_cast<double>(samples) < nominal * minimumSeconds || newer.hostTime <= hostTime)
    return newer;
  const double elapsed = secondsBetween(hostTime, newer.hostTime);
  const double rate = static_cast<double>(samples) / elapsed;
  if (std::fabs(rate / nominal - 1.0) < 0.001) {
    HostTimeAnchor result = newer;
    result.sampleRate = rate;
    return result;
  }
  return newer;
}

}  // namespace tavrin
