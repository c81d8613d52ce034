#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/sync/TimecodeRate.h"

namespace tavrin {

// One SMPTE hours:minutes:seconds:frames value at a rate. The fields are plain
// and may hold out-of-range values; isValid tells whether they name a label
// that exists. The same instant at two rates compares unequal.
struct Timecode {
  int64_t hours = 0;
  int64_t minutes = 0;
  int64_t seconds = 0;
  int64_t frames = 0;
  TimecodeRate rate = TimecodeRate::fps30;

  // The timecode of an absolute frame count at a rate. A negative count gives
  // 00:00:00:00 and hours wrap at 24, so the result is always valid.
  static Timecode fromFrameCount(int64_t frameCount, TimecodeRate rate);
  // Reads "01:02:03:04"; ":", ";" and "." separate fields, freely mixed, and
  // blanks around a field are allowed. None unless the value is valid at the
  // rate.
  static std::optional<Timecode> parse(std::string_view text, TimecodeRate rate);

  // The absolute frame count at the rate: at 29.97 drop-frame the labels that
  // do not exist are left out of the count. Saturates rather than wrapping for
  // field values no real timecode holds.
  int64_t frameCount() const;
  bool isValid() const;
  // "01:00:00:00"; "01:00:00;00" at drop-frame.
  std::string formatted() const;

  bool operator==(const Timecode&) const = default;
};

}  // namespace tavrin
