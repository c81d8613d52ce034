#include "TavrinCore/song/ActionMarker.h"

#include "TavrinCore/song/SongCoding.h"

namespace tavrin {

using namespace songcoding;

ActionMarker ActionMarker::decode(const json::Reader& reader) {
  ActionMarker m;
  m.id = uuidOrRandom(reader, "id");
  m.tick = songcoding::tick(reader, "tick");
  m.name = reader.optString("name").value_or("");
  m.action = MarkerAction::decode(reader.at("action"));
  m.isEnabled = reader.optBoolean("isEnabled").value_or(true);
  return m;
}

json::Value ActionMarker::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["tick"] = tick;
  v["name"] = name;
  v["action"] = action.encode();
  v["isEnabled"] = isEnabled;
  return v;
}

}  // namespace tavrin
