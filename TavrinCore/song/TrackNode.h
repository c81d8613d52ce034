#pragma once

#include <string>
#include <variant>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/Track.h"
#include "TavrinCore/song/TrackGroup.h"

namespace tavrin {

// One entry of the track tree: a group or a track.
struct TrackNode {
  std::variant<TrackGroup, Track> value;

  static TrackNode group(TrackGroup g) { return {std::move(g)}; }
  static TrackNode track(Track t) { return {std::move(t)}; }

  const TrackGroup* asGroup() const { return std::get_if<TrackGroup>(&value); }
  TrackGroup* asGroup() { return std::get_if<TrackGroup>(&value); }
  const Track* asTrack() const { return std::get_if<Track>(&value); }
  Track* asTrack() { return std::get_if<Track>(&value); }

  const Uuid& id() const;
  const std::string& name() const;

  // "group" is tried first; `depth` is the number of groups enclosing the node.
  static TrackNode decode(const json::Reader& reader, int depth = 0);
  json::Value encode() const;

  bool operator==(const TrackNode&) const = default;
};

}  // namespace tavrin
