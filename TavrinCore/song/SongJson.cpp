// The song file's top-level document: Song::decode and Song::encode.
#include <algorithm>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongCoding.h"

namespace tavrin {

using namespace songcoding;

namespace {

template <class T, class F>
std::vector<T> readList(const json::Reader& reader, const char* key, F decode) {
  std::vector<T> out;
  if (auto items = reader.optArray(key)) {
    out.reserve(items->size());
    for (const auto& item : *items) out.push_back(decode(item));
  }
  return out;
}

std::vector<json::Value> rawList(const json::Reader& reader, const char* key) {
  return readList<json::Value>(reader, key, [](const json::Reader& r) { return r.raw(); });
}

template <class T>
json::Value writeList(const std::vector<T>& items) {
  json::Value list = json::Value::array();
  for (const auto& item : items) list.push_back(item.encode());
  return list;
}

}  // namespace

Song Song::decode(const json::Reader& reader) {
  const int64_t version = reader.optInteger("schemaVersion").value_or(1);
  if (version > currentSchemaVersion) throw UnsupportedSchema(version);

  Song song;
  song.id = uuid(reader, "id");
  song.name = reader.string("name");
  if (auto map = reader.optObject("tempoMap")) song.tempoMap = TempoMap::decode(*map);
  if (auto timecode = reader.optObject("timecode"))
    song.timecode = TimecodeDomain::decode(*timecode);
  song.tracks = readList<TrackNode>(reader, "tracks",
                                    [](const json::Reader& r) { return TrackNode::decode(r); });
  if (auto sync = reader.optObject("sync")) song.sync = sync->raw();
  song.endTick = optTick(reader, "endTick");

  auto lane = [](const json::Reader& r) { return TextLane::decode(r); };
  std::vector<TextLane> chordLanes = readList<TextLane>(reader, "chordLanes", lane);
  if (auto chords = reader.optObject("chords")) {
    song.chords = TextLane::decode(*chords);
    if (auto secondary = reader.optObject("secondaryChords"))
      song.secondaryChords = TextLane::decode(*secondary);
    song.legacyChordLanes = std::move(chordLanes);
  } else {
    // Older files held a plain list of chord lanes.
    ChordTracks migrated = TextLane::chordTracks(chordLanes);
    song.chords = std::move(migrated.master);
    song.secondaryChords = std::move(migrated.secondary);
    song.legacyChordLanes = std::move(migrated.unresolved);
  }
  song.lyricLanes = readList<TextLane>(reader, "lyricLanes", lane);
  if (song.lyricLanes.empty()) song.lyricLanes.push_back(TextLane::defaultLyrics());

  song.parts = readList<SongPart>(reader, "parts",
                                  [](const json::Reader& r) { return SongPart::decode(r); });
  song.markers = readList<ActionMarker>(
      reader, "markers", [](const json::Reader& r) { return ActionMarker::decode(r); });
  song.sortPartsAndMarkers();

  if (auto fades = reader.optObject("fades")) song.fades = SongFades::decode(*fades);
  song.countInBars =
      std::clamp<int64_t>(reader.optInteger("countInBars").value_or(0), 0, kMaxCountInBars);
  song.scoreLanes = rawList(reader, "scoreLanes");
  song.lockedLanes = readList<std::string>(reader, "lockedLanes",
                                           [](const json::Reader& r) { return r.asString(); });
  song.fxChannels = readList<FXChannel>(reader, "fxChannels",
                                        [](const json::Reader& r) { return FXChannel::decode(r); });
  if (auto view = reader.optObject("view")) song.view = SongView::decode(*view);
  if (auto beatMap = reader.optObject("beatMap")) song.beatMap = beatMap->raw();

  // Lenient keys: a value that cannot be read is dropped without a message.
  if (auto quantize = reader.lenientString("quantize"))
    song.quantize = QuantizeSpelling::parse(*quantize);
  if (auto key = reader.lenientString("key"); key && !text::isBlankText(*key))
    song.key = std::move(key);
  // A warp that plays the song as recorded is held as none.
  if (auto warp = reader.find("warp"); warp && warp->isObject()) {
    if (Warp w = Warp::decode(*warp); !w.isIdentity()) song.warp = std::move(w);
  }
  return song;
}

json::Value Song::encode() const {
  json::Value v = json::Value::object();
  v["schemaVersion"] = currentSchemaVersion;
  v["id"] = id.string();
  v["name"] = name;
  v["tempoMap"] = tempoMap.encode();
  v["timecode"] = timecode.encode();
  v["tracks"] = writeList(tracks);
  v["sync"] = sync;
  if (endTick) v["endTick"] = *endTick;
  // A reader takes "secondaryChords" only next to "chords" (without it, older
  // files migrate their "chordLanes" instead), so a second chart always
  // brings the master lane along, even the untouched default one.
  if (!chordsLaneIsDefault() || secondaryChords) v["chords"] = chords.encode();
  if (secondaryChords) v["secondaryChords"] = secondaryChords->encode();
  if (!legacyChordLanes.empty()) v["chordLanes"] = writeList(legacyChordLanes);
  if (!lyricLanesAreDefault()) v["lyricLanes"] = writeList(lyricLanes);
  if (!parts.empty()) v["parts"] = writeList(parts);
  if (!markers.empty()) v["markers"] = writeList(markers);
  if (!scoreLanes.empty()) v["scoreLanes"] = scoreLanes;
  if (!lockedLanes.empty()) v["lockedLanes"] = lockedLanes;
  if (!fxChannels.empty()) v["fxChannels"] = writeList(fxChannels);
  if (!fades.isNone()) v["fades"] = fades.encode();
  if (countInBars != 0) v["countInBars"] = countInBars;
  if (!view.isDefault()) v["view"] = view.encode();
  if (beatMap) v["beatMap"] = *beatMap;
  if (quantize) v["quantize"] = QuantizeSpelling::spell(*quantize);
  if (key) v["key"] = *key;
  if (warp && !warp->encode().empty()) v["warp"] = warp->encode();
  return v;
}

}  // namespace tavrin
