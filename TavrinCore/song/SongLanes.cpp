// Queries and tidying of the song's lanes.
#include <algorithm>

#include "TavrinCore/song/Song.h"

namespace tavrin {

std::vector<TextLane> Song::chordTracks() const {
  std::vector<TextLane> out = {chords};
  if (secondaryChords) out.push_back(*secondaryChords);
  return out;
}

std::optional<TextLane> Song::chordTrack(const Uuid& laneID) const {
  if (chords.id == laneID) return chords;
  if (secondaryChords && secondaryChords->id == laneID) return secondaryChords;
  return std::nullopt;
}

std::optional<TextLane> Song::lyricLane(const Uuid& laneID) const {
  for (const auto& lane : lyricLanes)
    if (lane.id == laneID) return lane;
  return std::nullopt;
}

bool Song::isMasterChords(const Uuid& laneID) const {
  return chords.id == laneID;
}

bool Song::isSecondaryChords(const Uuid& laneID) const {
  return secondaryChords && secondaryChords->id == laneID;
}

std::vector<ActionMarker> Song::enabledMarkers() const {
  std::vector<ActionMarker> out;
  for (const auto& m : markers)
    if (m.isEnabled) out.push_back(m);
  std::stable_sort(out.begin(), out.end(),
                   [](const ActionMarker& a, const ActionMarker& b) { return a.tick < b.tick; });
  return out;
}

void Song::setSecondaryChords(TextLane lane) {
  secondaryChords = std::move(lane);
}

bool Song::swapChordTracks() {
  if (!secondaryChords) return false;
  std::swap(chords, *secondaryChords);
  return true;
}

bool Song::resolveLegacyChordLane(const Uuid& laneID, LegacyChordUse use) {
  const auto it = std::find_if(legacyChordLanes.begin(), legacyChordLanes.end(),
                               [&](const TextLane& l) { return l.id == laneID; });
  if (it == legacyChordLanes.end()) return false;
  TextLane lane = std::move(*it);
  legacyChordLanes.erase(it);
  switch (use) {
    case LegacyChordUse::master: {
      TextLane previous = std::exchange(chords, std::move(lane));
      if (!previous.regions.empty()) {
        if (!secondaryChords)
          secondaryChords = std::move(previous);
        else
          legacyChordLanes.push_back(std::move(previous));
      }
      break;
    }
    case LegacyChordUse::secondary:
      if (secondaryChords && !secondaryChords->regions.empty())
        legacyChordLanes.push_back(std::move(*secondaryChords));
      secondaryChords = std::move(lane);
      break;
    case LegacyChordUse::discard:
      break;
  }
  return true;
}

void Song::normalizeLanes() {
  chords.sortRegions();
  if (secondaryChords) secondaryChords->sortRegions();
  if (lyricLanes.empty()) lyricLanes.push_back(TextLane::defaultLyrics());
  for (auto& lane : lyricLanes) lane.sortRegions();
  sortPartsAndMarkers();
  settleCrossfades();
}

void Song::settleCrossfades() {
  for (const auto& flat : flattenedTracks()) {
    const auto& regions = flat.track.regions;
    const bool crossfades = std::any_of(regions.begin(), regions.end(), [](const AudioRegion& r) {
      return r.crossfadeSeconds > 0;
    });
    if (crossfades) settleTrackRegions(flat.track.id, AudioRegion::settled(regions));
  }
}

}  // namespace tavrin
