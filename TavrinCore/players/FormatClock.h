#pragma once

#include <string>

namespace tavrin {

// A song position as minutes and seconds with milliseconds ("02:05.250");
// negative times (and NaN) read as 0, minutes grow past 99 as needed. The
// time is rounded to the millisecond first, so 59.9996 s reads "01:00.000".
std::string formatClock(double seconds);

}  // namespace tavrin
