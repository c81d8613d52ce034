#pragma once

#include <optional>
#include <vector>

#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

// Where the set goes on after entries were removed from it.
namespace SetlistRemoval {

struct Continuation {
  size_t index = 0;
  // True when the position lies before the removed place, because nothing
  // follows the removed entries any more.
  bool isBefore = false;
  bool operator==(const Continuation&) const = default;
};

std::optional<Continuation> continuation(const std::vector<Uuid>& oldIds,
                                         const std::vector<Uuid>& newIds);

}  // namespace SetlistRemoval

}  // namespace tavrin
