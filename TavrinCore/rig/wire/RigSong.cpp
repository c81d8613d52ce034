#include "TavrinCore/rig/wire/RigSong.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "TavrinCore/platform/JsonUuid.h"
#include "TavrinCore/rig/wire/RigJson.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {

using rigjson::encodeList;
using rigjson::listOf;

namespace {

double finiteOrZero(double v) {
  return std::isfinite(v) ? v : 0.0;
}

}  // namespace

RigSong RigSong::from(const Song& song, double endSeconds, double lengthSeconds, int32_t index,
                      uint32_t revision, const std::optional<TimecodeDomain>& timecode,
                      int64_t transposition) {
  RigSong r;
  r.id = song.id;
  r.name = song.name;
  r.tempoMap = song.tempoMap;
  r.timecode = timecode.value_or(song.timecode);
  r.endSeconds = endSeconds;
  r.lengthSeconds = lengthSeconds;
  r.index = index;
  r.revision = revision;
  r.chords = song.chords;
  r.secondaryChords = song.secondaryChords;
  r.lyricLanes = song.lyricLanes;
  r.parts = song.parts;
  r.indexParts();
  for (const auto& raw : song.scoreLanes) {
    // The song keeps lanes it cannot read as they were written; they have
    // no score to send.
    try {
      r.scoreLanes.push_back(RigScoreLane::make(ScoreLane::decode(json::Reader(raw))));
    } catch (const Error&) {
    }
  }
  r.key = song.key;
  r.displaySwitches = DisplaySwitch::of(song);
  r.transposition = transposition;
  return r;
}

namespace {

// std::upper_bound over sorted[from, to) without a branch on the
// comparisons: the halving picks its side by a conditional move, so a
// reading at an unpredictable tick pays no mispredicted jumps (a satellite
// reads the position every frame).
size_t upperBound(const std::vector<int64_t>& sorted, size_t from, size_t to, int64_t value) {
  if (from >= to) return from;
  const int64_t* base = sorted.data() + from;
  size_t length = to - from;
  while (length > 1) {
    const size_t half = length / 2;
    base = base[half] <= value ? base + half : base;
    length -= half;
  }
  return static_cast<size_t>(base - sorted.data()) + (*base <= value ? 1 : 0);
}

// Stretches of ticks the part search starts from: about two per part.
constexpr size_t kStretchesPerPart = 2;

}  // namespace

int RigSong::partAt(int64_t tick) const {
  if (partReach_.size() == parts.size()) {
    // The first part whose reach passes the tick ends after it, and every
    // part before it ends at or before the tick: it is the one when it
    // starts at or before the tick (parts are in ascending start order).
    // The answer for a tick of stretch b lies between the answers at the
    // starts of stretches b and b + 1.
    size_t from = 0, to = partReach_.size();
    const uint64_t stretch = static_cast<uint64_t>(tick) >> reachShift_;
    if (tick >= 0 && stretch + 1 < reachFrom_.size()) {
      from = reachFrom_[stretch];
      to = reachFrom_[stretch + 1];
    }
    const size_t index = upperBound(partReach_, from, to, tick);
    if (index < parts.size() && parts[index].startTick <= tick) return int(index);
    return -1;
  }
  // Parts may overlap: an earlier, longer part comes first in song order.
  const auto end = std::upper_bound(parts.begin(), parts.end(), tick,
                                    [](int64_t t, const SongPart& p) { return t < p.startTick; });
  for (auto it = parts.begin(); it != end; ++it)
    if (tick < it->endTick) return int(it - parts.begin());
  return -1;
}

void RigSong::indexParts() {
  partReach_.clear();
  partReach_.reserve(parts.size());
  int64_t reach = INT64_MIN;
  for (const auto& p : parts) {
    reach = std::max(reach, p.endTick);
    partReach_.push_back(reach);
  }
  reachFrom_.clear();
  reachShift_ = 0;
  if (partReach_.empty() || partReach_.back() <= 0 || partReach_.size() > UINT32_MAX) return;
  const auto last = static_cast<uint64_t>(partReach_.back());
  const uint64_t wanted = partReach_.size() * kStretchesPerPart;
  while ((last >> reachShift_) > wanted) ++reachShift_;
  const uint64_t stretches = (last >> reachShift_) + 2;
  reachFrom_.reserve(stretches);
  for (uint64_t b = 0; b < stretches; ++b) {
    const uint64_t start = b << reachShift_;
    const auto value =
        start > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(start);
    reachFrom_.push_back(static_cast<uint32_t>(
        std::upper_bound(partReach_.begin(), partReach_.end(), value) - partReach_.begin()));
  }
}

const RigScoreLane* RigSong::scoreLane(const Uuid& id) const {
  for (const auto& l : scoreLanes)
    if (l.lane.id == id) return &l;
  return nullptr;
}

std::vector<TextLane> RigSong::chordTracks() const {
  std::vector<TextLane> out{chords};
  if (secondaryChords) out.push_back(*secondaryChords);
  return out;
}

RigSong RigSong::content() const {
  RigSong c = *this;
  c.revision = 0;
  return c;
}

RigSong RigSong::decode(const json::Reader& r) {
  r.expectObject();
  RigSong s;
  s.id = json::uuid(r.at("id"));
  s.name = r.string("name");
  s.tempoMap = TempoMap::decode(r.object("tempoMap"));
  s.timecode = TimecodeDomain::decode(r.object("timecode"));
  // Seconds that are not finite (a document built in process) read as 0.
  s.endSeconds = finiteOrZero(r.number("endSeconds"));
  s.lengthSeconds = finiteOrZero(r.number("lengthSeconds"));
  s.index = r.has("index") ? rigjson::signed32(r, "index") : -1;
  s.revision = r.has("revision") ? rigjson::unsigned32(r, "revision") : 0;
  if (auto chords = r.optObject("chords")) {
    s.chords = TextLane::decode(*chords);
    if (auto second = r.optObject("secondaryChords")) s.secondaryChords = TextLane::decode(*second);
  } else {
    // The older form: a plain list of chord lanes, sorted into the master
    // and secondary lanes; what cannot be placed is dropped.
    ChordTracks tracks = TextLane::chordTracks(listOf<TextLane>(r, "chordLanes"));
    s.chords = std::move(tracks.master);
    s.secondaryChords = std::move(tracks.secondary);
  }
  s.lyricLanes = listOf<TextLane>(r, "lyricLanes");
  s.parts = listOf<SongPart>(r, "parts");
  // Readings look parts up by their start: keep them in that order (song
  // order among parts starting together).
  std::stable_sort(s.parts.begin(), s.parts.end(),
                   [](const SongPart& a, const SongPart& b) { return a.startTick < b.startTick; });
  s.indexParts();
  s.scoreLanes = listOf<RigScoreLane>(r, "scoreLanes");
  s.key = r.optString("key");
  s.displaySwitches = listOf<DisplaySwitch>(r, "displaySwitches");
  s.transposition = std::clamp<int64_t>(r.optInteger("transposition").value_or(0), -24, 24);
  return s;
}

json::Value RigSong::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["name"] = name;
  v["tempoMap"] = tempoMap.encode();
  v["timecode"] = timecode.encode();
  v["endSeconds"] = endSeconds;
  v["lengthSeconds"] = lengthSeconds;
  v["index"] = index;
  v["revision"] = revision;
  v["chords"] = chords.encode();
  if (secondaryChords) v["secondaryChords"] = secondaryChords->encode();
  v["lyricLanes"] = encodeList(lyricLanes);
  v["parts"] = encodeList(parts);
  v["scoreLanes"] = encodeList(scoreLanes);
  if (key) v["key"] = *key;
  v["displaySwitches"] = encodeList(displaySwitches);
  v["transposition"] = transposition;
  return v;
}

}  // namespace tavrin
