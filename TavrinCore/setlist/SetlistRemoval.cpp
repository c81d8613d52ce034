#include "TavrinCore/setlist/SetlistRemoval.h"

#include <unordered_set>

namespace tavrin::SetlistRemoval {

std::optional<Continuation> continuation(const std::vector<Uuid>& oldIds,
                                         const std::vector<Uuid>& newIds) {
  if (newIds.empty()) return std::nullopt;
  const std::unordered_set<Uuid> kept(newIds.begin(), newIds.end());
  size_t first = 0;
  for (size_t i = 0; i < oldIds.size(); ++i) {
    if (!kept.count(oldIds[i])) {
      first = i;
      break;
    }
  }
  if (first < newIds.size()) return Continuation{first, false};
  return Continuation{newIds.size() - 1, true};
}

}  // namespace tavrin::SetlistRemoval
