#include "TavrinCore/setlist/SetlistRig.h"

#include "TavrinCore/platform/JsonRaw.h"

namespace tavrin {

namespace {

SetlistRig::Channels readChannels(const json::Reader& r) {
  r.expectObject();
  return {r.integer("first"), r.integer("count")};
}

json::Value writeChannels(const SetlistRig::Channels& c) {
  json::Value v = json::Value::object();
  v["first"] = c.first;
  v["count"] = c.count;
  return v;
}

SetlistRig::MIDIPort readPort(const json::Reader& r) {
  r.expectObject();
  return {r.integer("id"), r.string("name")};
}

json::Value writePort(const SetlistRig::MIDIPort& p) {
  json::Value v = json::Value::object();
  v["id"] = p.id;
  v["name"] = p.name;
  return v;
}

}  // namespace

std::optional<std::map<int64_t, double>> SetlistRig::masterVolumeTable() const {
  if (!masterVolumes) return std::nullopt;
  std::map<int64_t, double> table;
  for (const auto& v : *masterVolumes) table[v.first / 2 * 2] = v.db;
  return table;
}

std::vector<SetlistRig::PairVolume> SetlistRig::masterVolumesFrom(
    const std::map<int64_t, double>& table) {
  std::vector<PairVolume> out;
  for (const auto& [first, db] : table)
    if (db != 0.0) out.push_back({first, db});
  return out;
}

SetlistRig SetlistRig::withoutNetworkChanges() const {
  SetlistRig copy = *this;
  copy.remoteControl.reset();
  copy.rigPort.reset();
  return copy;
}

SetlistRig SetlistRig::decode(const json::Reader& r) {
  r.expectObject();
  SetlistRig rig;
  if (auto v = r.find("clickOutput")) rig.clickOutput = readChannels(*v);
  if (auto v = r.find("guideOutput")) rig.guideOutput = readChannels(*v);
  if (auto list = r.optArray("masterVolumes")) {
    rig.masterVolumes.emplace();
    for (const auto& item : *list) {
      item.expectObject();
      rig.masterVolumes->push_back({item.integer("first"), item.number("db")});
    }
  }
  if (auto v = r.find("midiSyncDestination")) rig.midiSyncDestination = readPort(*v);
  if (auto v = r.find("midiActionsDestination")) rig.midiActionsDestination = readPort(*v);
  if (auto v = r.find("mtcSource")) rig.mtcSource = readPort(*v);
  rig.rigName = r.optString("rigName");
  rig.rigPort = r.optInteger("rigPort");
  rig.remoteControl = r.optBoolean("remoteControl");
  rig.quantize = r.optString("quantize");
  if (auto v = r.optObject("syncIn")) rig.syncIn = SyncSettings::Input::decode(*v);
  rig.syncInPreset = r.optString("syncInPreset");
  return rig;
}

json::Value SetlistRig::encode() const {
  json::Value v = json::Value::object();
  if (clickOutput) v["clickOutput"] = writeChannels(*clickOutput);
  if (guideOutput) v["guideOutput"] = writeChannels(*guideOutput);
  if (masterVolumes) {
    json::Value list = json::Value::array();
    for (const auto& m : *masterVolumes) {
      json::Value item = json::Value::object();
      item["first"] = m.first;
      item["db"] = m.db;
      list.push_back(std::move(item));
    }
    v["masterVolumes"] = std::move(list);
  }
  if (midiSyncDestination) v["midiSyncDestination"] = writePort(*midiSyncDestination);
  if (midiActionsDestination) v["midiActionsDestination"] = writePort(*midiActionsDestination);
  if (mtcSource) v["mtcSource"] = writePort(*mtcSource);
  if (rigName) v["rigName"] = *rigName;
  if (rigPort) v["rigPort"] = *rigPort;
  if (remoteControl) v["remoteControl"] = *remoteControl;
  if (quantize) v["quantize"] = *quantize;
  if (syncIn) v["syncIn"] = syncIn->encode();
  if (syncInPreset) v["syncInPreset"] = *syncInPreset;
  return v;
}

}  // namespace tavrin
