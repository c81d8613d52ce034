#pragma once

#include <string>

namespace tavrin {

// Seconds as "mm:ss.mmm" (minutes grow past two digits); negative and
// non-finite times read as 0.
std::string formatClock(double seconds);

}  // namespace tavrin
