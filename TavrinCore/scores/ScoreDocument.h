#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

// A measure of a score as the alignment needs it.
struct ScoreMeasureInfo {
  std::string number;  // as printed: not always a plain number, not always unique
  int64_t lengthTicks = 0;
  bool operator==(const ScoreMeasureInfo&) const = default;
};

// What the lane tools read of a loaded score: its measures in score order.
struct ScoreDocument {
  std::vector<ScoreMeasureInfo> measures;
  bool operator==(const ScoreDocument&) const = default;
};

}  // namespace tavrin
