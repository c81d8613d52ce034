#include "TavrinCore/song/SongLength.h"

#include <algorithm>
#include <cmath>

namespace tavrin::SongLength {

double listedSeconds(const Song& song) {
  std::optional<double> longest;
  for (const auto& flat : song.flattenedTracks()) {
    const Track& track = flat.track;
    double end = 0;
    if (!track.regions.empty()) {
      end = track.regions.front().endSeconds;
      for (const auto& r : track.regions) end = std::max(end, r.endSeconds);
    } else if (!track.audio.path.empty() && !track.isCleared) {
      end = track.audio.sampleRate > 0
                ? static_cast<double>(track.audio.frames) / track.audio.sampleRate
                : 0.0;
    }
    longest = longest ? std::max(*longest, end) : end;
  }
  if (song.endTick) return song.tempoMap.seconds(std::max<int64_t>(*song.endTick, 0));
  if (longest && *longest > 0) return *longest;
  return song.tempoMap.seconds(song.contentEndTick());
}

double playedListedSeconds(const Song& song) {
  const double listed = listedSeconds(song);
  if (!song.warp) return listed;
  // Tempo returns live only in memory (a file's warp has none), so a warp
  // read with the song plays the listed time at its one ratio.
  return listed / song.warp->tempoRatio;
}

}  // namespace tavrin::SongLength
