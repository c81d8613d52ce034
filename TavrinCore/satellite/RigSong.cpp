#include "TavrinCore/satellite/RigSong.h"

#include <algorithm>
#include <iterator>

namespace tavrin {

std::optional<int> RigSong::part(int64_t tick) const {
  // Parts run in order and do not overlap: the last one starting at or before
  // the tick is the only candidate.
  auto after = std::upper_bound(parts.begin(), parts.end(), tick,
                                [](int64_t t, const RigSongPart& p) { return t < p.startTick; });
  if (after == parts.begin()) return std::nullopt;
  const auto at = std::prev(after);
  if (tick >= at->endTick) return std::nullopt;
  return static_cast<int>(at - parts.begin());
}

}  // namespace tavrin
