#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/TrackMix.h"

namespace tavrin {

// The slot of each playable track of a song, fixed when the song is loaded and
// kept while it is edited. Every per-track array the realtime side gets (gain,
// routing, peak and read-ahead words, rings, mix-box tracks) is in slot order.
// Also answers what an edit means for a loaded song: restage (placements
// differ) or only rebuild the gain envelopes (envelopes differ).
struct TrackSlots {
  std::vector<Uuid> ids;
  // The first slot of each id.
  std::unordered_map<Uuid, size_t> index;

  explicit TrackSlots(const Song& song);
  explicit TrackSlots(std::vector<Uuid> ids);

  std::optional<size_t> slot(const Uuid& id) const;
  // The song's playable track of each slot; a muted, cleared placeholder where
  // the slot's track is gone.
  std::vector<Song::FlatTrack> tracks(const Song& song) const;
  // The slots hold exactly the song's playable tracks, each once.
  bool holds(const Song& song) const;
  bool placementsDiffer(const Song& a, const Song& b) const;
  bool envelopesDiffer(const Song& a, const Song& b) const;
  // Linear gain of each slot (0 for a slot whose track is gone).
  std::vector<float> gains(const Song& song) const;
  std::vector<TrackRoute> routes(const Song& song) const;

  static Song::FlatTrack placeholder(const Uuid& id);

  bool operator==(const TrackSlots&) const = default;
};

}  // namespace tavrin
