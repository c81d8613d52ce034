#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TavrinCore/song/DisplayKind.h"

namespace tavrin {

// A timed change of one player's display, from a display marker.
struct DisplaySwitch {
  int64_t tick = 0;
  std::string player;
  std::optional<DisplayKind> kind;  // none: back to the player's usual display
  bool operator==(const DisplaySwitch&) const = default;
};

}  // namespace tavrin
