#pragma once

#include <string>

namespace tavrin {

// The local time of day now, "HH:mm:ss.SSS" (24-hour clock, milliseconds),
// as log lines carry it.
std::string timeOfDayMillis();

}  // namespace tavrin
