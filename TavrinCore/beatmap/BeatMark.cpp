#include "TavrinCore/beatmap/BeatMark.h"

namespace tavrin {

BeatMark BeatMark::decode(const json::Reader& reader) {
  reader.expectObject();
  return BeatMark{reader.number("seconds"), reader.at("strength").asFloat()};
}

json::Value BeatMark::encode() const {
  json::Value v = json::Value::object();
  v["seconds"] = seconds;
  v["strength"] = json::fromFloat(strength);
  return v;
}

namespace BeatAnalysis {

Placement Placement::decode(const json::Reader& reader) {
  reader.expectObject();
  return Placement{reader.number("songStart"), reader.number("songEnd"),
                   reader.number("fileStart")};
}

json::Value Placement::encode() const {
  json::Value v = json::Value::object();
  v["songStart"] = songStart;
  v["songEnd"] = songEnd;
  v["fileStart"] = fileStart;
  return v;
}

}  // namespace BeatAnalysis

}  // namespace tavrin
