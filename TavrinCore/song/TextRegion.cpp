#include "TavrinCore/song/TextRegion.h"

#include "TavrinCore/song/SongCoding.h"

namespace tavrin {

using namespace songcoding;

TextRegion TextRegion::decode(const json::Reader& reader) {
  TextRegion r;
  r.id = uuidOrRandom(reader, "id");
  r.startTick = tick(reader, "startTick");
  r.endTick = optTick(reader, "endTick").value_or(r.startTick);
  r.text = reader.optString("text").value_or("");
  // Lenient: an unknown colour name or a value of another type is no colour.
  if (auto name = reader.lenientString("colour")) r.colour = lookColour(*name);
  return r;
}

json::Value TextRegion::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["startTick"] = startTick;
  v["endTick"] = endTick;
  v["text"] = text;
  if (colour) v["colour"] = rawValue(*colour);
  return v;
}

}  // namespace tavrin
