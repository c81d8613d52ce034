#include "TavrinCore/midi/MappingLayer.h"

#include "TavrinCore/platform/JsonRaw.h"

namespace tavrin {

MappingLayer MappingLayer::decode(const json::Reader& reader) {
  reader.expectObject();
  MappingLayer layer;
  if (auto keys = reader.optArray("keys"))
    for (const auto& k : *keys) layer.keys.push_back(json::keptValue(k.raw()));
  if (auto midi = reader.optArray("midi"))
    for (const auto& m : *midi) layer.midi.push_back(json::keptValue(m.raw()));
  return layer;
}

json::Value MappingLayer::encode() const {
  json::Value out = json::Value::object();
  if (!keys.empty()) out["keys"] = keys;
  if (!midi.empty()) out["midi"] = midi;
  return out;
}

}  // namespace tavrin
