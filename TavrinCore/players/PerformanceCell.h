#pragma once

#include <optional>
#include <string_view>

namespace tavrin {

// The info cells of the performance readout; each name is also its JSON text.
enum class PerformanceCell {
  time,
  left,
  bpm,
  sig,
  part,
  timecode,
  timeOfDay,
  setElapsed,
  setLeft,
  curfew
};

inline constexpr PerformanceCell kAllPerformanceCells[] = {
    PerformanceCell::time,      PerformanceCell::left,       PerformanceCell::bpm,
    PerformanceCell::sig,       PerformanceCell::part,       PerformanceCell::timecode,
    PerformanceCell::timeOfDay, PerformanceCell::setElapsed, PerformanceCell::setLeft,
    PerformanceCell::curfew};

constexpr const char* performanceCellName(PerformanceCell cell) {
  switch (cell) {
    case PerformanceCell::time:
      return "time";
    case PerformanceCell::left:
      return "left";
    case PerformanceCell::bpm:
      return "bpm";
    case PerformanceCell::sig:
      return "sig";
    case PerformanceCell::part:
      return "part";
    case PerformanceCell::timecode:
      return "timecode";
    case PerformanceCell::timeOfDay:
      return "timeOfDay";
    case PerformanceCell::setElapsed:
      return "setElapsed";
    case PerformanceCell::setLeft:
      return "setLeft";
    case PerformanceCell::curfew:
      return "curfew";
  }
  return "time";
}

inline std::optional<PerformanceCell> performanceCell(std::string_view name) {
  for (PerformanceCell cell : kAllPerformanceCells)
    if (name == performanceCellName(cell)) return cell;
  return std::nullopt;
}

}  // namespace tavrin
