#include "TavrinCore/song/TrackNode.h"

#include "TavrinCore/song/Texts.h"

namespace tavrin {

const Uuid& TrackNode::id() const {
  return std::visit([](const auto& n) -> const Uuid& { return n.id; }, value);
}

const std::string& TrackNode::name() const {
  return std::visit([](const auto& n) -> const std::string& { return n.name; }, value);
}

TrackNode TrackNode::decode(const json::Reader& reader, int depth) {
  if (auto group = reader.optObject("group")) return {TrackGroup::decode(*group, depth)};
  if (auto track = reader.optObject("track")) return {Track::decode(*track)};
  reader.fail(texts::song::kTrackNodeNeedsKey);
}

json::Value TrackNode::encode() const {
  json::Value v = json::Value::object();
  if (const auto* g = asGroup())
    v["group"] = g->encode();
  else
    v["track"] = asTrack()->encode();
  return v;
}

}  // namespace tavrin
