#include "TavrinCore/song/TextLane.h"

#include <algorithm>

#include "TavrinCore/song/SongCoding.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin {

using namespace songcoding;

const Uuid& TextLane::masterChordsID() {
  static const Uuid id = *Uuid::parse("C0DDC0DD-0000-4000-8000-000000000001");
  return id;
}

const Uuid& TextLane::defaultLyricsID() {
  static const Uuid id = *Uuid::parse("C0DDC0DD-0000-4000-8000-000000000002");
  return id;
}

TextLane TextLane::make(Uuid id, std::string name, std::vector<TextRegion> regions,
                        std::optional<int64_t> lineBars) {
  TextLane lane{id, std::move(name), std::move(regions), lineBars};
  lane.sortRegions();
  return lane;
}

TextLane TextLane::masterChords() {
  return make(masterChordsID(), texts::song::kChordsLaneName);
}

TextLane TextLane::defaultLyrics() {
  return make(defaultLyricsID(), texts::song::kLyricsLaneName);
}

void TextLane::setRegions(std::vector<TextRegion> newRegions) {
  regions = std::move(newRegions);
  sortRegions();
}

void TextLane::sortRegions() {
  std::stable_sort(regions.begin(), regions.end(), [](const TextRegion& a, const TextRegion& b) {
    return a.startTick < b.startTick;
  });
}

int64_t TextLane::effectiveLineBars() const {
  return lineBars ? std::max<int64_t>(*lineBars, 1) : kDefaultLineBars;
}

size_t TextLane::partitionPoint(int64_t tick) const {
  auto it = std::partition_point(regions.begin(), regions.end(),
                                 [tick](const TextRegion& r) { return r.startTick <= tick; });
  return static_cast<size_t>(it - regions.begin());
}

std::optional<size_t> TextLane::indexStartingAtOrBefore(int64_t tick) const {
  const size_t p = partitionPoint(tick);
  if (p == 0) return std::nullopt;
  return p - 1;
}

std::optional<TextRegion> TextLane::regionAt(int64_t tick) const {
  auto i = indexStartingAtOrBefore(tick);
  if (!i || !regions[*i].contains(tick)) return std::nullopt;
  return regions[*i];
}

std::optional<TextRegion> TextLane::regionStartingAfter(int64_t tick) const {
  const size_t p = partitionPoint(tick);
  if (p >= regions.size()) return std::nullopt;
  return regions[p];
}

TextLane::Lines TextLane::lines(int64_t tick) const {
  return {regionAt(tick), regionStartingAfter(tick)};
}

ChordTracks TextLane::chordTracks(const std::vector<TextLane>& migrating) {
  if (migrating.empty()) return {masterChords(), std::nullopt, {}};
  std::vector<TextLane> ordered = migrating;
  std::stable_sort(ordered.begin(), ordered.end(), [](const TextLane& a, const TextLane& b) {
    return a.regions.size() > b.regions.size();
  });
  ChordTracks result{ordered[0], std::nullopt, {}};
  if (result.master.name.empty()) result.master.name = texts::song::kChordsLaneName;
  if (ordered.size() >= 2) result.secondary = ordered[1];
  for (size_t i = 2; i < ordered.size(); ++i) result.unresolved.push_back(ordered[i]);
  return result;
}

TextLane TextLane::decode(const json::Reader& reader) {
  TextLane lane;
  lane.id = uuidOrRandom(reader, "id");
  lane.name = reader.optString("name").value_or("");
  if (auto regions = reader.optArray("regions"))
    for (const auto& r : *regions) lane.regions.push_back(TextRegion::decode(r));
  if (auto bars = reader.optInteger("lineBars")) lane.lineBars = clampCount(*bars);
  lane.sortRegions();
  return lane;
}

json::Value TextLane::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["name"] = name;
  json::Value list = json::Value::array();
  for (const auto& r : regions) list.push_back(r.encode());
  v["regions"] = std::move(list);
  if (lineBars) v["lineBars"] = *lineBars;
  return v;
}

}  // namespace tavrin
