#include "TavrinCore/song/Track.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/song/SongCoding.h"

namespace tavrin {

using namespace songcoding;

Track Track::make(Uuid id, std::string name, AudioFileRef audio, bool isMuted, bool isSoloed,
                  double levelDb, OutputRouting output, std::vector<AudioRegion> regions,
                  bool isLocked, std::optional<int64_t> colorIndex, bool isCleared,
                  std::vector<PluginInsert> inserts, std::vector<PluginSend> sends, double pan,
                  std::optional<int64_t> keySlot) {
  Track t;
  t.id = id;
  t.name = std::move(name);
  t.audio = std::move(audio);
  t.isMuted = isMuted;
  t.isSoloed = isSoloed;
  t.levelDb = levelDb;
  t.output = output;
  t.isCleared = isCleared && regions.empty();
  t.regions = std::move(regions);
  t.isLocked = isLocked;
  t.colorIndex = colorIndex;
  t.inserts = std::move(inserts);
  t.sends = std::move(sends);
  t.pan = pan;
  t.keySlot = KeySlot::valid(keySlot);
  return t;
}

void Track::setRegions(std::vector<AudioRegion> newRegions) {
  if (!newRegions.empty())
    isCleared = false;
  else if (!regions.empty())
    isCleared = true;
  regions = std::move(newRegions);
}

Track Track::decode(const json::Reader& reader) {
  Track t;
  t.id = uuid(reader, "id");
  t.name = reader.string("name");
  if (auto audio = reader.optObject("audio")) t.audio = AudioFileRef::decode(*audio);
  t.isMuted = reader.optBoolean("isMuted").value_or(false);
  t.isSoloed = reader.optBoolean("isSoloed").value_or(false);
  t.levelDb = clampLevel(reader.optNumber("levelDb").value_or(0), kMinLevelDb, kMaxLevelDb);
  if (auto output = reader.find("output")) t.output = OutputRouting::decode(*output);
  if (auto regions = reader.optArray("regions"))
    for (const auto& r : *regions) t.regions.push_back(AudioRegion::decode(r));
  t.isCleared = reader.optBoolean("cleared").value_or(false) && t.regions.empty();
  t.isLocked = reader.optBoolean("isLocked").value_or(false);
  t.colorIndex = reader.optInteger("colorIndex");
  if (auto inserts = reader.optArray("inserts"))
    for (const auto& i : *inserts) t.inserts.push_back(PluginInsert::decode(i));
  if (auto sends = reader.optArray("sends"))
    for (const auto& s : *sends) t.sends.push_back(PluginSend::decode(s));
  const double pan = reader.optNumber("pan").value_or(0);
  t.pan = std::isfinite(pan) ? std::clamp(pan, -1.0, 1.0) : 0;
  t.keySlot = KeySlot::valid(reader.optInteger("keySlot"));
  t.warp = TrackWarp::decodeOptional(reader, "warp");
  return t;
}

json::Value Track::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["name"] = name;
  if (audio != AudioFileRef::noFile()) v["audio"] = audio.encode();
  v["isMuted"] = isMuted;
  v["isSoloed"] = isSoloed;
  v["levelDb"] = levelDb;
  v["output"] = output.encode();
  if (!regions.empty()) {
    json::Value list = json::Value::array();
    for (const auto& r : regions) list.push_back(r.encode());
    v["regions"] = std::move(list);
  }
  if (regions.empty() && isCleared) v["cleared"] = true;
  if (isLocked) v["isLocked"] = true;
  if (colorIndex) v["colorIndex"] = *colorIndex;
  if (!inserts.empty()) {
    json::Value list = json::Value::array();
    for (const auto& i : inserts) list.push_back(i.encode());
    v["inserts"] = std::move(list);
  }
  if (!sends.empty()) {
    json::Value list = json::Value::array();
    for (const auto& s : sends) list.push_back(s.encode());
    v["sends"] = std::move(list);
  }
  if (pan != 0) v["pan"] = pan;
  if (auto slot = KeySlot::valid(keySlot)) v["keySlot"] = *slot;
  if (warp && !warp->isDefault()) v["warp"] = warp->encode();
  return v;
}

}  // namespace tavrin
