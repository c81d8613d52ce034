#pragma once

#include <cstdint>

namespace tavrin {

// Where the music goes next, as readers on stage follow it: the tick of the
// playing song where it happens, the setlist entry it goes to (-1 for none)
// and the tick where it lands.
struct NextJump {
  enum class Kind { none, inSong, toEntry, stop };

  Kind kind = Kind::none;
  int64_t atTick = 0;
  int32_t entry = -1;
  int64_t toTick = 0;

  static NextJump noneValue() { return {}; }
  bool operator==(const NextJump&) const = default;
};

}  // namespace tavrin
