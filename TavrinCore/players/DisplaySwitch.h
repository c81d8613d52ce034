#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/song/DisplayKind.h"

namespace tavrin {

struct Song;

// A timed change of a player's display inside a song, made from the song's
// display markers, so that every screen of the band switches at the same tick.
struct DisplaySwitch {
  int64_t tick = 0;                 // never below 0
  std::string player;               // trimmed; empty: every player
  std::optional<DisplayKind> kind;  // none: back to the player's usual display

  // The switches of the song's enabled display markers, in marker order.
  static std::vector<DisplaySwitch> of(const Song& song);

  // A kind that names no display reads as none; a bad tick or player fails.
  static DisplaySwitch decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const DisplaySwitch&) const = default;
};

}  // namespace tavrin
