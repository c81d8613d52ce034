#pragma once

#include <cstdint>
#include <optional>

namespace tavrin {

// Progress of a running vamp (or a repeat of bars).
struct LoopProgress {
  bool isRepeat = false;
  std::optional<int64_t> count;  // none: endless
  int64_t pass = 0;
  bool operator==(const LoopProgress&) const = default;
};

}  // namespace tavrin
