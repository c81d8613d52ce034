#include "TavrinCore/players/FormatClock.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavrin {

std::string formatClock(double seconds) {
  // Beyond this nothing a show plays is meant; it also keeps the minutes an int.
  constexpr double longest = 1e9;
  if (!std::isfinite(seconds) || seconds < 0.0) seconds = 0.0;
  seconds = std::min(seconds, longest);
  // Rounded to the millisecond first, so 59.9996 reads 01:00.000, not 00:60.000.
  const double millis = std::round(seconds * 1000.0);
  const auto minutes = static_cast<int64_t>(millis / 60000.0);
  const double rest = (millis - static_cast<double>(minutes) * 60000.0) / 1000.0;
  return fmt::format("{:02d}:{:06.3f}", minutes, rest);
}

}  // namespace tavrin
