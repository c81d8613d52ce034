#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/OutputRouting.h"

namespace tavrin {

struct TrackNode;

// Tracks and further groups under one mute, solo, level, lock, routing and
// key slot.
struct TrackGroup {
  // Groups nested deeper than this are refused on reading: a damaged or
  // hostile file must not exhaust the stack of every walk over the tree.
  static constexpr int kMaxDepth = 64;

  Uuid id;
  std::string name;
  bool isMuted = false;
  bool isSoloed = false;
  double levelDb = 0;
  OutputRouting output;
  std::vector<TrackNode> children;
  std::optional<int64_t> colorIndex;
  bool isLocked = false;
  std::optional<int64_t> keySlot;  // 1...9

  // No default for the children (nor, therefore, for the fields before them):
  // a default argument of a vector of a type still incomplete here is
  // instantiated at the declaration, which not every compiler accepts.
  static TrackGroup make(Uuid id, std::string name, bool isMuted, bool isSoloed, double levelDb,
                         OutputRouting output, std::vector<TrackNode> children,
                         std::optional<int64_t> colorIndex = std::nullopt, bool isLocked = false,
                         std::optional<int64_t> keySlot = std::nullopt);

  // `depth` is the number of groups enclosing this one.
  static TrackGroup decode(const json::Reader& reader, int depth = 0);
  json::Value encode() const;

  bool operator==(const TrackGroup&) const;
};

}  // namespace tavrin

#include "TavrinCore/song/TrackNode.h"
