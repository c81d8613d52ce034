#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/PartEnd.h"

namespace tavrin {

// A named stretch of the song (intro, verse, chorus ...) on the parts lane.
struct SongPart {
  Uuid id;
  std::string name;
  int64_t startTick = 0;
  int64_t endTick = 0;                // outside the part
  std::optional<PartEnd> atEnd;       // none: playback goes on
  std::optional<std::string> spoken;  // what the spoken guide says instead of the name

  bool contains(int64_t tick) const { return startTick <= tick && tick < endTick; }
  // `spoken` when present (even empty), else the name; trimmed.
  std::string guideText() const;
  // The part end that really changes the flow: a jump to itself, to a part
  // that is gone, or to the part that starts where this one ends is none.
  std::optional<PartEnd> effectiveAtEnd(const std::vector<SongPart>& parts) const;

  static SongPart decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const SongPart&) const = default;
};

}  // namespace tavrin
