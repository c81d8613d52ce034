#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/platform/TimeZone.h"

namespace tavrin {

// What the set clock shows: time of day, time since the set started, music
// left and the countdown to the venue's curfew.
struct SetClockReadout {
  enum class Level { normal, warning, over };

  std::string timeOfDay;
  std::optional<std::string> sinceStart;
  std::optional<std::string> timeLeft;
  std::optional<std::string> curfew;
  Level curfewLevel = Level::normal;

  bool operator==(const SetClockReadout&) const = default;
};

// The set clock's texts and readouts. Pure functions: the time and the
// calendar come in as arguments. The readout from a rig reading takes values
// received over the network, so every number is checked before it is turned
// into an integer.
namespace SetClock {

// Within this many seconds of the curfew the clock warns.
inline constexpr double warningSeconds = 600;

// Minutes after midnight (0 to 1439) of a typed time of day ("22:30",
// "10.30pm", "2230", "22h"); nothing when the text is not one.
std::optional<int64_t> parseCurfew(std::string_view text);
// "HH:MM" of a minute of the day.
std::string curfewText(int64_t minute);
// "H:MM:SS" of whole seconds; negative and non-finite values show 0:00:00.
std::string hms(double seconds);
// "HH:MM" of the moment in the calendar.
std::string timeOfDay(std::time_t now, const TimeZone& calendar);
// Seconds from now to the curfew, in (-43200, 43200]: a curfew less than 12
// hours ahead is ahead, one up to 12 hours behind has passed.
double secondsToCurfew(int64_t minute, std::time_t now, const TimeZone& calendar);

SetClockReadout readout(std::time_t now, std::optional<double> sinceStart,
                        std::optional<double> songLeft, std::optional<double> laterSeconds,
                        std::optional<int64_t> curfewMinute, const TimeZone& calendar);

}  // namespace SetClock

}  // namespace tavrin

template <>
struct std::hash<tavrin::SetClockReadout> {
  size_t operator()(const tavrin::SetClockReadout& r) const noexcept;
};
