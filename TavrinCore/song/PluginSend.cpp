#include "TavrinCore/song/PluginSend.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/song/SongCoding.h"

namespace tavrin {

double PluginSend::clampLevel(double db) {
  // Not a number: the send is as quiet as it can be rather than at full level.
  if (std::isnan(db)) return minLevelDb;
  return std::clamp(db, minLevelDb, maxLevelDb);
}

PluginSend PluginSend::decode(const json::Reader& reader) {
  reader.expectObject();
  PluginSend send;
  send.fx = songcoding::uuid(reader, "fx");
  send.levelDb = clampLevel(reader.optNumber("levelDb").value_or(0.0));
  send.preFader = reader.optBoolean("preFader").value_or(false);
  send.isEnabled = reader.optBoolean("isEnabled").value_or(true);
  return send;
}

json::Value PluginSend::encode() const {
  json::Value v = json::Value::object();
  v["fx"] = fx.string();
  v["levelDb"] = levelDb;
  if (preFader) v["preFader"] = true;
  if (!isEnabled) v["isEnabled"] = false;
  return v;
}

}  // namespace tavrin
