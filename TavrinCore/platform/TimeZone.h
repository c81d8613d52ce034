#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace tavrin {

// The zone in which dates are written into names and read back. Either the
// machine's own zone (daylight saving included) or a fixed offset from UTC,
// which is what tests use so that names do not depend on where they run.
struct TimeZone {
  std::optional<int32_t> fixedOffsetSeconds;

  static TimeZone current() { return {}; }
  static TimeZone utcOffset(int32_t seconds) { return {seconds}; }
  static TimeZone utc() { return {0}; }

  // Calendar fields of a moment in this zone; nothing when the moment cannot be
  // represented.
  std::optional<std::tm> fields(std::time_t moment) const;
  // The moment of calendar fields in this zone; nothing when they name no moment
  // (31 February, 29 February outside a leap year, 24 o'clock): fields are
  // never rolled over into another day.
  std::optional<std::time_t> moment(std::tm fields) const;

  bool operator==(const TimeZone&) const = default;
};

}  // namespace tavrin
