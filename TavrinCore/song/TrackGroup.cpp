#include "TavrinCore/song/TrackGroup.h"

#include <tuple>

#include <fmt/format.h>

#include "TavrinCore/song/SongCoding.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin {

using namespace songcoding;

// Written out rather than defaulted: the defaulted form recurses through
// children → TrackNode → TrackGroup while it is being defined, which crashes
// clang 14. Every field takes part; a new field must be added here.
bool TrackGroup::operator==(const TrackGroup& other) const {
  return std::tie(id, name, isMuted, isSoloed, levelDb, output, colorIndex, isLocked, keySlot) ==
             std::tie(other.id, other.name, other.isMuted, other.isSoloed, other.levelDb,
                      other.output, other.colorIndex, other.isLocked, other.keySlot) &&
         children == other.children;
}

TrackGroup TrackGroup::make(Uuid id, std::string name, bool isMuted, bool isSoloed, double levelDb,
                            OutputRouting output, std::vector<TrackNode> children,
                            std::optional<int64_t> colorIndex, bool isLocked,
                            std::optional<int64_t> keySlot) {
  TrackGroup g;
  g.id = id;
  g.name = std::move(name);
  g.isMuted = isMuted;
  g.isSoloed = isSoloed;
  g.levelDb = levelDb;
  g.output = output;
  g.children = std::move(children);
  g.colorIndex = colorIndex;
  g.isLocked = isLocked;
  g.keySlot = KeySlot::valid(keySlot);
  return g;
}

TrackGroup TrackGroup::decode(const json::Reader& reader, int depth) {
  if (depth >= kMaxDepth)
    throw Error(fmt::format(fmt::runtime(texts::song::kTreeTooDeep), kMaxDepth));
  TrackGroup g;
  g.id = uuid(reader, "id");
  g.name = reader.string("name");
  g.isMuted = reader.optBoolean("isMuted").value_or(false);
  g.isSoloed = reader.optBoolean("isSoloed").value_or(false);
  g.levelDb = clampLevel(reader.optNumber("levelDb").value_or(0), kMinLevelDb, kMaxLevelDb);
  if (auto output = reader.find("output")) g.output = OutputRouting::decode(*output);
  if (auto children = reader.optArray("children"))
    for (const auto& c : *children) g.children.push_back(TrackNode::decode(c, depth + 1));
  g.colorIndex = reader.optInteger("colorIndex");
  g.isLocked = reader.optBoolean("isLocked").value_or(false);
  g.keySlot = KeySlot::valid(reader.optInteger("keySlot"));
  return g;
}

json::Value TrackGroup::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["name"] = name;
  v["isMuted"] = isMuted;
  v["isSoloed"] = isSoloed;
  v["levelDb"] = levelDb;
  v["output"] = output.encode();
  json::Value list = json::Value::array();
  for (const auto& c : children) list.push_back(c.encode());
  v["children"] = std::move(list);
  if (colorIndex) v["colorIndex"] = *colorIndex;
  if (isLocked) v["isLocked"] = true;
  if (auto slot = KeySlot::valid(keySlot)) v["keySlot"] = *slot;
  return v;
}

}  // namespace tavrin
