#pragma once

#include <string>

namespace tavrin {

// Seconds as clock text: whole minutes, then the seconds left with three
// decimals ("02:05.250"); a negative time reads as 0.
std::string formatClock(double seconds);

}  // namespace tavrin
