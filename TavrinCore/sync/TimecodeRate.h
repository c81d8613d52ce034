#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavrin {

// The five SMPTE frame rates the system knows, in their listing order.
enum class TimecodeRate { fps24, fps25, fps2997DF, fps2997NDF, fps30 };

inline constexpr std::array<TimecodeRate, 5> kAllTimecodeRates = {
    TimecodeRate::fps24, TimecodeRate::fps25, TimecodeRate::fps2997DF, TimecodeRate::fps2997NDF,
    TimecodeRate::fps30};

// The JSON form: "24", "25", "29.97df", "29.97ndf", "30".
const char* rawValue(TimecodeRate rate);
// Exactly the five raw values, case-sensitive; anything else gives none.
std::optional<TimecodeRate> timecodeRate(std::string_view raw);
// "24 fps" ... "29.97 fps drop".
const char* label(TimecodeRate rate);

// These three are inline: every position reading of a satellite and every
// LTC frame built asks them.

// Frame labels per timecode second: the frames field runs 0 … nominalFrames − 1.
constexpr int64_t nominalFrames(TimecodeRate rate) {
  switch (rate) {
    case TimecodeRate::fps24:
      return 24;
    case TimecodeRate::fps25:
      return 25;
    case TimecodeRate::fps2997DF:
    case TimecodeRate::fps2997NDF:
    case TimecodeRate::fps30:
      return 30;
  }
  return 30;
}

// Real frames per second of wall-clock time; both 29.97 rates run at exactly
// 30000/1001, so non-drop timecode drifts behind the clock and drop-frame
// labelling skips labels to keep up.
constexpr double framesPerSecond(TimecodeRate rate) {
  switch (rate) {
    case TimecodeRate::fps24:
      return 24.0;
    case TimecodeRate::fps25:
      return 25.0;
    case TimecodeRate::fps2997DF:
    case TimecodeRate::fps2997NDF:
      return 30000.0 / 1001.0;
    case TimecodeRate::fps30:
      return 30.0;
  }
  return 30.0;
}

constexpr bool isDropFrame(TimecodeRate rate) {
  return rate == TimecodeRate::fps2997DF;
}

}  // namespace tavrin
