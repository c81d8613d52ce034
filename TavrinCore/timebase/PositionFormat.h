#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/timebase/TempoMap.h"

namespace tavrin {

// Positions and lengths as people read and type them: bar, beat, sub-beat and
// leftover ticks ("5 3 2", "5.3.2", "5:3/2" all read alike), against a tempo
// map and a sub-beat size.
struct PositionFormat {
  static constexpr int64_t defaultSubTicks = 240;  // a sixteenth

  TempoMap map;
  int64_t subTicks = defaultSubTicks;

  PositionFormat() = default;
  // A sub below one tick becomes one tick.
  PositionFormat(TempoMap map, int64_t subTicks);

  // Subs in the beat of the meter at the tick, at least 1.
  int64_t subsPerBeat(int64_t tick) const;
  // "1/16" for 240 ticks, "100 t" for sizes without a note name.
  std::string subLabel() const;

  // "bar beat sub[ rest]", sub counted from 1; ticks below 0 print as 0.
  std::string text(int64_t tick) const;
  // Absent when the text is unreadable or names no position of the map.
  std::optional<int64_t> tick(std::string_view text) const;
  // "bars beats subs[ rest]", counted from 0, measured from the start tick
  // through meter changes; lengths below 0 print as 0.
  std::string durationText(int64_t length, int64_t from) const;
  // Absent when unreadable, negative, or longer than the longest song.
  std::optional<int64_t> durationTicks(std::string_view text, int64_t from) const;

  // One to four whole numbers separated by anything that is not a digit; a
  // leading "-" negates the first. Absent otherwise.
  static std::optional<std::vector<int64_t>> numbers(std::string_view text);

  bool operator==(const PositionFormat&) const = default;
};

}  // namespace tavrin

template <>
struct std::hash<tavrin::PositionFormat> {
  size_t operator()(const tavrin::PositionFormat& f) const noexcept;
};
