#include "TavrinCore/satellite/RigSong.h"

namespace tavrin {

std::optional<int> RigSong::part(int64_t tick) const {
  for (size_t i = 0; i < parts.size(); ++i)
    if (tick >= parts[i].startTick && tick < parts[i].endTick) return static_cast<int>(i);
  return std::nullopt;
}

}  // namespace tavrin
