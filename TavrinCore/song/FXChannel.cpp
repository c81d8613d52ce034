#include "TavrinCore/song/FXChannel.h"

#include "TavrinCore/song/PluginSend.h"
#include "TavrinCore/song/SongCoding.h"

namespace tavrin {

FXChannel::Routing FXChannel::resolvedRouting() const {
  if (const auto* d = output.channels()) return {d->first, d->count};
  return {0, 2};
}

FXChannel FXChannel::decode(const json::Reader& reader) {
  reader.expectObject();
  FXChannel fx;
  fx.id = songcoding::uuid(reader, "id");
  if (auto name = reader.optString("name")) fx.name = *name;
  if (auto inserts = reader.optArray("inserts"))
    for (const auto& i : *inserts) fx.inserts.push_back(PluginInsert::decode(i));
  fx.levelDb = PluginSend::clampLevel(reader.optNumber("levelDb").value_or(0.0));
  if (auto output = reader.find("output")) fx.output = OutputRouting::decode(*output);
  fx.isMuted = reader.optBoolean("isMuted").value_or(false);
  fx.colorIndex = reader.optInteger("colorIndex");
  return fx;
}

json::Value FXChannel::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["name"] = name;
  if (!inserts.empty()) {
    json::Value list = json::Value::array();
    for (const auto& i : inserts) list.push_back(i.encode());
    v["inserts"] = std::move(list);
  }
  v["levelDb"] = levelDb;
  if (!output.isInherit()) v["output"] = output.encode();
  if (isMuted) v["isMuted"] = true;
  if (colorIndex) v["colorIndex"] = *colorIndex;
  return v;
}

}  // namespace tavrin
