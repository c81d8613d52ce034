#include "TavrinCore/beats/BeatSources.h"

#include <algorithm>
#include <set>

namespace tavrin::BeatAnalysis {

namespace {

bool isDrumLike(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto has = [&](const char* word) { return lower.find(word) != std::string::npos; };
  const bool drum =
      has("drum") || has("kick") || has("click") || has("perc") || has("kit") || has("loop");
  return drum && !has("timpani") && !has("cymbal");
}

std::vector<Track> candidates(const Song& song) {
  std::vector<Track> out;
  for (auto& flat : song.flattenedTracks())
    if (!flat.track.beatPlacements().empty()) out.push_back(std::move(flat.track));
  return out;
}

}  // namespace

std::vector<Track> sourceTracks(const Song& song, const std::vector<Uuid>& ids) {
  std::set<Uuid> chosen;
  for (const Uuid& id : ids) {
    if (song.track(id)) chosen.insert(id);
    for (const Track& t : song.tracksInGroup(id)) chosen.insert(t.id);
  }
  std::vector<Track> out;
  for (auto& track : candidates(song))
    if (chosen.count(track.id)) out.push_back(std::move(track));
  return out;
}

std::vector<Track> suggestedSources(const Song& song) {
  std::vector<Track> all = candidates(song);
  std::vector<Track> drums;
  for (const Track& t : all)
    if (isDrumLike(t.name)) drums.push_back(t);
  if (!drums.empty()) return drums;
  if (all.empty()) return {};
  return {all.front()};
}

std::optional<Track> suggestedSource(const Song& song) {
  auto all = suggestedSources(song);
  if (all.empty()) return std::nullopt;
  return all.front();
}

BeatSource beatSource(const Track& track) {
  BeatSource source;
  source.trackID = track.id;
  source.name = track.name;
  for (const auto& p : track.beatPlacements()) source.placements.push_back(p.placement);
  return source;
}

}  // namespace tavrin::BeatAnalysis
