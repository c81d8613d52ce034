#include "TavrinCore/song/Song.h"

#include <algorithm>

#include <fmt/format.h>

#include "TavrinCore/song/SongCoding.h"
#include "TavrinCore/song/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

using namespace songcoding;

Song::UnsupportedSchema::UnsupportedSchema(int64_t found)
    : Error(fmt::format(fmt::runtime(texts::song::kUnsupportedSchema), found,
                        Song::currentSchemaVersion)),
      found_(found) {}

json::Value Song::defaultSync() {
  // Every field is written, defaults included, the way the sync settings
  // write themselves.
  const json::Value midiOff = {{"enabled", false}, {"offsetMs", 0.0}};
  return {
      {"out",
       {{"mtc", midiOff},
        {"midiClock", midiOff},
        {"ltc", {{"enabled", false}, {"offsetMs", 0.0}, {"level", 0.5}, {"channel", 2}}}}},
      {"in",
       {{"source", "off"},
        {"ltcChannel", 0},
        {"mtcOffsetMs", 0.0},
        {"ltcOffsetMs", 0.0},
        {"freewheelFrames", 30},
        {"locateThresholdMs", 40.0},
        {"driftThresholdMs", 1.0},
        {"correction", Quantization::bar().encode()}}},
  };
}

Song Song::make(Uuid id, std::string name, TempoMap tempoMap, TimecodeDomain timecode,
                std::vector<TrackNode> tracks) {
  Song song;
  song.id = id;
  song.name = std::move(name);
  song.tempoMap = std::move(tempoMap);
  song.timecode = timecode;
  song.tracks = std::move(tracks);
  return song;
}

void Song::setParts(std::vector<SongPart> newParts) {
  parts = std::move(newParts);
  sortPartsAndMarkers();
}

void Song::setMarkers(std::vector<ActionMarker> newMarkers) {
  markers = std::move(newMarkers);
  sortPartsAndMarkers();
}

void Song::sortPartsAndMarkers() {
  std::stable_sort(parts.begin(), parts.end(),
                   [](const SongPart& a, const SongPart& b) { return a.startTick < b.startTick; });
  std::stable_sort(markers.begin(), markers.end(),
                   [](const ActionMarker& a, const ActionMarker& b) { return a.tick < b.tick; });
}

int64_t Song::contentEndTick() const {
  int64_t end = 0;
  for (const auto& p : parts) end = std::max(end, p.endTick);
  auto lane = [&](const TextLane& l) {
    for (const auto& r : l.regions) end = std::max(end, r.endTick);
  };
  lane(chords);
  if (secondaryChords) lane(*secondaryChords);
  for (const auto& l : lyricLanes) lane(l);
  // A marker always lies inside the content.
  for (const auto& m : markers) end = std::max(end, addTicks(m.tick, 1));

  const int64_t minimum = tempoMap.tick(addTicks(tempoMap.firstBarNumber(), emptySongBars), 1, 0);
  if (end < 1) return minimum;
  const int64_t bar = tempoMap.barIndex(end);
  const int64_t barStart = tempoMap.tickAtBarIndex(bar);
  if (barStart == end) return std::max(end, minimum);
  return std::max(tempoMap.tickAtBarIndex(addTicks(bar, 1)), minimum);
}

int64_t Song::endFrame(double sampleRate, int64_t longestStemFrames) const {
  if (endTick) return tempoMap.frame(std::max<int64_t>(0, *endTick), sampleRate);
  if (longestStemFrames > 0) return longestStemFrames;
  return tempoMap.frame(contentEndTick(), sampleRate);
}

Timecode Song::timecodeAt(int64_t tick) const {
  return timecode.timecode(tempoMap.seconds(tick));
}

int64_t Song::tick(const Timecode& at) const {
  // The tempo map holds negative seconds at the song start.
  return timemath::roundedInt64(tempoMap.exactTick(timecode.seconds(at)));
}

std::string Song::FlatTrack::displayPath() const {
  std::string path;
  for (const auto& g : ancestors) path += g.name + " / ";
  return path + track.name;
}

namespace {

// The tree is at most TrackGroup::kMaxDepth deep when read from a file.
void flatten(const std::vector<TrackNode>& nodes, std::vector<TrackGroup>& ancestors,
             std::vector<Song::FlatTrack>& out) {
  for (const auto& node : nodes) {
    if (const auto* t = node.asTrack()) {
      out.push_back({*t, ancestors});
    } else if (const auto* g = node.asGroup()) {
      TrackGroup own = TrackGroup::make(g->id, g->name, g->isMuted, g->isSoloed, g->levelDb,
                                        g->output, {}, g->colorIndex, g->isLocked, g->keySlot);
      ancestors.push_back(std::move(own));
      flatten(g->children, ancestors, out);
      ancestors.pop_back();
    }
  }
}

}  // namespace

std::vector<Song::FlatTrack> Song::flattenedTracks() const {
  std::vector<FlatTrack> out;
  std::vector<TrackGroup> ancestors;
  flatten(tracks, ancestors, out);
  return out;
}

std::optional<Track> Song::track(const Uuid& trackID) const {
  for (auto& flat : flattenedTracks())
    if (flat.track.id == trackID) return std::move(flat.track);
  return std::nullopt;
}

std::vector<Song::OwnedInsert> Song::allInserts() const {
  std::vector<OwnedInsert> out;
  for (const auto& flat : flattenedTracks())
    for (const auto& insert : flat.track.inserts) out.push_back({flat.track.id, insert});
  for (const auto& fx : fxChannels)
    for (const auto& insert : fx.inserts) out.push_back({fx.id, insert});
  return out;
}

bool Song::hasInserts() const {
  for (const auto& fx : fxChannels)
    if (!fx.inserts.empty()) return true;
  for (const auto& flat : flattenedTracks())
    if (!flat.track.inserts.empty()) return true;
  return false;
}

std::optional<FXChannel> Song::fxChannel(const Uuid& id) const {
  for (const auto& fx : fxChannels)
    if (fx.id == id) return fx;
  return std::nullopt;
}

std::vector<Track> Song::tracksInGroup(const Uuid& groupID) const {
  std::vector<Track> out;
  for (auto& flat : flattenedTracks()) {
    const bool inside = std::any_of(flat.ancestors.begin(), flat.ancestors.end(),
                                    [&](const TrackGroup& g) { return g.id == groupID; });
    if (inside) out.push_back(std::move(flat.track));
  }
  return out;
}

std::optional<SongPart> Song::part(const Uuid& partID) const {
  for (const auto& p : parts)
    if (p.id == partID) return p;
  return std::nullopt;
}

std::optional<size_t> Song::partIndex(int64_t atTick) const {
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].contains(atTick)) return i;
  return std::nullopt;
}

std::optional<SongPart> Song::part(int64_t atTick) const {
  auto i = partIndex(atTick);
  if (!i) return std::nullopt;
  return parts[*i];
}

bool Song::isLocked(const TextLane& lane) const {
  const std::string text = lane.id.string();
  return std::find(lockedLanes.begin(), lockedLanes.end(), text) != lockedLanes.end();
}

namespace {

bool isUntouchedDefault(const Song& song, const TextLane& lane, const Uuid& id, const char* name) {
  return lane.id == id && lane.regions.empty() && lane.name == name && !lane.lineBars &&
         !song.isLocked(lane);
}

}  // namespace

bool Song::lyricLanesAreDefault() const {
  if (lyricLanes.empty()) return true;
  if (lyricLanes.size() > 1) return false;
  return isUntouchedDefault(*this, lyricLanes[0], TextLane::defaultLyricsID(),
                            texts::song::kLyricsLaneName);
}

bool Song::chordsLaneIsDefault() const {
  return isUntouchedDefault(*this, chords, TextLane::masterChordsID(),
                            texts::song::kChordsLaneName);
}

}  // namespace tavrin
