#include "TavrinCore/song/TrackSlots.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace tavrin {

namespace {

// One region as far as staging depends on it.
struct PlacementKey {
  double start = 0;
  double end = 0;
  double offset = 0;
  bool isMuted = false;
  std::optional<std::string> file;
  double crossfade = 0;
  double crossfadeShape = 0;
  CrossfadeKind crossfadeKind = CrossfadeKind::equalPower;
  // The gain is baked into the crossfade's span when the region or the next
  // one in start order crossfades; otherwise it only shapes the envelope.
  std::optional<double> bakedGain;
  bool operator==(const PlacementKey&) const = default;
};

std::vector<PlacementKey> keysOf(const Track& track) {
  std::vector<AudioRegion> ordered = track.regions;
  std::stable_sort(ordered.begin(), ordered.end(), [](const AudioRegion& a, const AudioRegion& b) {
    return a.startSeconds < b.startSeconds;
  });
  std::vector<PlacementKey> keys;
  for (size_t i = 0; i < ordered.size(); ++i) {
    const AudioRegion& r = ordered[i];
    PlacementKey k;
    k.start = r.startSeconds;
    k.end = r.endSeconds;
    k.offset = r.fileOffsetSeconds;
    k.isMuted = r.isMuted;
    if (r.file) k.file = r.file->path;
    k.crossfade = r.crossfadeSeconds;
    k.crossfadeShape = r.crossfadeShape;
    k.crossfadeKind = r.crossfadeKind;
    const bool nextCrossfades = i + 1 < ordered.size() && ordered[i + 1].crossfadeSeconds > 0;
    if (r.crossfadeSeconds > 0 || nextCrossfades) k.bakedGain = r.gainDb;
    keys.push_back(std::move(k));
  }
  return keys;
}

std::vector<std::array<double, 5>> envelopesOf(const Track& track) {
  std::vector<std::array<double, 5>> out;
  for (const auto& r : track.regions)
    out.push_back({r.fadeInSeconds, r.fadeOutSeconds, r.gainDb, r.fadeInShape, r.fadeOutShape});
  return out;
}

}  // namespace

TrackSlots::TrackSlots(std::vector<Uuid> slotIDs) : ids(std::move(slotIDs)) {
  for (size_t i = 0; i < ids.size(); ++i) index.emplace(ids[i], i);  // first wins
}

TrackSlots::TrackSlots(const Song& song)
    : TrackSlots([&] {
        std::vector<Uuid> list;
        for (const auto& flat : song.playableTracks()) list.push_back(flat.track.id);
        return list;
      }()) {}

std::optional<size_t> TrackSlots::slot(const Uuid& id) const {
  const auto found = index.find(id);
  if (found == index.end()) return std::nullopt;
  return found->second;
}

Song::FlatTrack TrackSlots::placeholder(const Uuid& id) {
  Song::FlatTrack flat;
  flat.track.id = id;
  flat.track.audio = AudioFileRef{"", 48000, 0, 2};
  flat.track.isMuted = true;
  flat.track.isCleared = true;
  flat.track.output = OutputRouting::inherit();
  return flat;
}

std::vector<Song::FlatTrack> TrackSlots::tracks(const Song& song) const {
  std::vector<std::optional<Song::FlatTrack>> slots(ids.size());
  for (auto& flat : song.playableTracks()) {
    const auto s = slot(flat.track.id);
    if (s && !slots[*s]) slots[*s] = std::move(flat);
  }
  std::vector<Song::FlatTrack> out;
  for (size_t i = 0; i < slots.size(); ++i)
    out.push_back(slots[i] ? std::move(*slots[i]) : placeholder(ids[i]));
  return out;
}

bool TrackSlots::holds(const Song& song) const {
  const auto playable = song.playableTracks();
  if (playable.size() != ids.size()) return false;
  std::vector<Uuid> seen;
  for (const auto& flat : playable) {
    if (!index.contains(flat.track.id)) return false;
    if (std::find(seen.begin(), seen.end(), flat.track.id) != seen.end()) return false;
    seen.push_back(flat.track.id);
  }
  return true;
}

bool TrackSlots::placementsDiffer(const Song& a, const Song& b) const {
  const auto ta = tracks(a);
  const auto tb = tracks(b);
  std::vector<std::vector<PlacementKey>> ka;
  std::vector<std::vector<PlacementKey>> kb;
  for (const auto& flat : ta) ka.push_back(keysOf(flat.track));
  for (const auto& flat : tb) kb.push_back(keysOf(flat.track));
  if (ka != kb) return true;
  for (size_t i = 0; i < ta.size() && i < tb.size(); ++i)
    if (ta[i].track.isCleared != tb[i].track.isCleared) return true;
  return false;
}

bool TrackSlots::envelopesDiffer(const Song& a, const Song& b) const {
  const auto ta = tracks(a);
  const auto tb = tracks(b);
  if (ta.size() != tb.size()) return true;
  for (size_t i = 0; i < ta.size(); ++i)
    if (envelopesOf(ta[i].track) != envelopesOf(tb[i].track)) return true;
  return false;
}

std::vector<float> TrackSlots::gains(const Song& song) const {
  std::vector<float> out(ids.size(), 0.0f);
  for (const auto& g : song.resolveGains())
    if (const auto s = slot(g.trackID)) out[*s] = g.gain;
  return out;
}

std::vector<TrackRoute> TrackSlots::routes(const Song& song) const {
  std::vector<TrackRoute> out;
  for (const auto& id : ids) out.push_back({id, 0, 2, std::nullopt});
  for (const auto& route : song.resolveRouting())
    if (const auto s = slot(route.trackID)) out[*s] = route;
  return out;
}

}  // namespace tavrin
