#pragma once

#include <cstdint>
#include <optional>

#include "TavrinCore/platform/audiodevice/AudioTypes.h"

namespace tavrin {

// Host clock ticks and the seconds they stand for. Ticks are HostClock
// nanoseconds here (timebase 1/1); the conversions keep the timebase explicit
// so that every place that turns ticks into time goes through one rule.
struct HostTicks {
  static constexpr double numerator = 1.0;
  static constexpr double denominator = 1.0;

  static double seconds(int64_t ticks) noexcept {
    return numerator * static_cast<double>(ticks) / denominator / 1e9;
  }
  static int64_t nanoseconds(uint64_t ticks) noexcept;
  static int64_t ticks(double seconds) noexcept;
};

// One sample time tied to one host time at a sample rate: converts between
// the two and measures the device's real rate against the host clock.
struct HostTimeAnchor {
  int64_t sampleTime = 0;
  uint64_t hostTime = 0;
  double sampleRate = 0.0;

  // None unless the stamp's host time is valid and the rate is above 0.
  static std::optional<HostTimeAnchor> from(const audiodevice::AudioTimeStamp& stamp,
                                            double sampleRate);

  int64_t sampleTimeForHostTime(uint64_t hostTicks) const noexcept;
  uint64_t hostTimeForSampleTime(int64_t sample, double extraSeconds = 0.0) const noexcept;

  // Realtime safe. `newer` with the rate measured since this anchor, once at
  // least minimumSeconds of samples have passed and the result lies within
  // 0.1 % of nominal; otherwise `newer` unchanged.
  HostTimeAnchor measuringRate(const HostTimeAnchor& newer, double nominal,
                               double minimumSeconds) const noexcept;

  bool operator==(const HostTimeAnchor&) const = default;
};

}  // namespace tavrin
