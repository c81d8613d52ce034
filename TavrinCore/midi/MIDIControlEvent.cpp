#include "TavrinCore/midi/MIDIControlEvent.h"

#include <limits>

namespace tavrin {

MIDISourceName MIDISourceName::decode(const json::Reader& reader) {
  reader.expectObject();
  json::Reader idReader = reader.at("id");
  int64_t id = idReader.asInt();
  if (id < std::numeric_limits<int32_t>::min() || id > std::numeric_limits<int32_t>::max())
    idReader.fail("a source identifier is a 32-bit integer");
  return {static_cast<int32_t>(id), reader.string("name")};
}

json::Value MIDISourceName::encode() const {
  json::Value out = json::Value::object();
  out["id"] = id;
  out["name"] = name;
  return out;
}

}  // namespace tavrin
