#include "TavrinCore/song/TrackMix.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongCoding.h"
#include "TavrinCore/song/Texts.h"

namespace tavrin {

namespace T = texts::song;

namespace {

std::string channelsLabel(int64_t first, int64_t count) {
  if (count < 2) return std::to_string(first + 1);
  return std::to_string(first + 1) + "\u2013" + std::to_string(first + count);
}

TrackRoute clampedRoute(const Uuid& track, const OutputRouting::DeviceChannels& channels,
                        const Uuid& decider) {
  return {track, std::max<int64_t>(0, channels.first), channels.count >= 2 ? 2 : 1, decider};
}

}  // namespace

std::string TrackRoute::label() const {
  return channelsLabel(first, count);
}

std::string routingLabel(const OutputRouting& routing) {
  const auto* channels = routing.channels();
  if (!channels) return T::kInheritLabel;
  return channelsLabel(channels->first, channels->count);
}

std::vector<Song::FlatTrack> Song::playableTracks() const {
  std::vector<FlatTrack> all = flattenedTracks();
  std::erase_if(all, [](const FlatTrack& flat) { return !flat.track.hasFile(); });
  return all;
}

bool Song::anySoloed(const std::vector<TrackNode>& nodes) {
  for (const auto& node : nodes) {
    if (const Track* t = node.asTrack()) {
      if (t->isSoloed) return true;
    } else if (const TrackGroup* g = node.asGroup()) {
      if (g->isSoloed || anySoloed(g->children)) return true;
    }
  }
  return false;
}

bool Song::isAnySoloed() const {
  return anySoloed(tracks);
}

std::vector<TrackGain> Song::resolveGains() const {
  const bool anySolo = isAnySoloed();
  std::vector<TrackGain> gains;
  for (const auto& flat : flattenedTracks()) {
    bool muted = flat.track.isMuted;
    bool inSolo = flat.track.isSoloed;
    double level = flat.track.levelDb;
    for (const auto& group : flat.ancestors) {
      muted = muted || group.isMuted;
      inSolo = inSolo || group.isSoloed;
      level += group.levelDb;
    }
    TrackGain g{flat.track.id, 0.0f, false, std::nullopt};
    if (muted) {
      g.silenceReason = T::kSilentMuted;
    } else if (anySolo && !inSolo) {
      g.silenceReason = T::kSilentSolo;
    } else {
      // Levels set by hand or read from a file may still add up past a
      // fader's reach through many groups.
      if (std::isnan(level)) level = 0;
      level = std::min(level, songcoding::kMaxLevelDb);
      g.gain = static_cast<float>(std::pow(10.0, level / 20.0));
      g.isAudible = true;
    }
    gains.push_back(std::move(g));
  }
  return gains;
}

std::vector<TrackRoute> Song::resolveRouting() const {
  std::vector<TrackRoute> routes;
  for (const auto& flat : flattenedTracks()) {
    if (const auto* own = flat.track.output.channels()) {
      routes.push_back(clampedRoute(flat.track.id, *own, flat.track.id));
      continue;
    }
    std::optional<TrackRoute> found;
    for (auto group = flat.ancestors.rbegin(); group != flat.ancestors.rend(); ++group) {
      if (const auto* channels = group->output.channels()) {
        found = clampedRoute(flat.track.id, *channels, group->id);
        break;
      }
    }
    routes.push_back(found ? *found : TrackRoute{flat.track.id, 0, 2, std::nullopt});
  }
  return routes;
}

std::optional<OutputRouting> Song::inheritedRouting(const Uuid& groupID,
                                                    const std::vector<TrackNode>& nodes,
                                                    const OutputRouting& inherited) {
  for (const auto& node : nodes) {
    const TrackGroup* group = node.asGroup();
    if (!group) continue;
    const OutputRouting effective = group->output.channels() ? group->output : inherited;
    if (group->id == groupID) return effective;
    if (auto found = inheritedRouting(groupID, group->children, effective)) return found;
  }
  return std::nullopt;
}

OutputRouting Song::effectiveRouting(const Uuid& groupID) const {
  const OutputRouting root = OutputRouting::deviceChannels(0, 2);
  return inheritedRouting(groupID, tracks, root).value_or(root);
}

int64_t Song::highestRoutedChannel() const {
  int64_t highest = 0;
  for (const auto& route : resolveRouting()) highest = std::max(highest, route.first + route.count);
  return highest;
}

}  // namespace tavrin
