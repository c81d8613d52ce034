#include "TavrinCore/players/FormatClock.h"

#include <fmt/format.h>

#include <cmath>

namespace tavrin {

std::string formatClock(double seconds) {
  if (!(seconds > 0) || !std::isfinite(seconds)) seconds = 0;
  const double minutes = std::floor(seconds / 60.0);
  const double rest = seconds - minutes * 60.0;
  return fmt::format("{:02d}:{:06.3f}", static_cast<long long>(minutes), rest);
}

}  // namespace tavrin
