#include "TavrinCore/song/PluginInsert.h"

#include "TavrinCore/platform/Base64.h"
#include "TavrinCore/song/SongCoding.h"

namespace tavrin {

PluginInsert PluginInsert::decode(const json::Reader& reader) {
  reader.expectObject();
  PluginInsert insert;
  insert.id = songcoding::uuid(reader, "id");
  insert.component = PluginComponent::decode(reader.object("component"));
  if (auto text = reader.optString("state")) insert.state = base64::decode(*text);
  insert.isBypassed = reader.optBoolean("isBypassed").value_or(false);
  return insert;
}

json::Value PluginInsert::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["component"] = component.encode();
  if (state) v["state"] = base64::encode(*state);
  if (isBypassed) v["isBypassed"] = true;
  return v;
}

}  // namespace tavrin
