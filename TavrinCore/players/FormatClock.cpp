#include "TavrinCore/players/FormatClock.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tavrin {

std::string formatClock(double seconds) {
  if (!(seconds > 0.0)) seconds = 0.0;
  // About 31,000 years: far past any song, and well inside 64 bits of millis.
  seconds = std::min(seconds, 1e12);
  const auto millis = static_cast<int64_t>(std::llround(seconds * 1000.0));
  return fmt::format("{:02}:{:02}.{:03}", millis / 60000, (millis / 1000) % 60, millis % 1000);
}

}  // namespace tavrin
