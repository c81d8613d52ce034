#include "TavrinCore/setlist/SongLength.h"

#include <algorithm>
#include <cmath>

namespace tavrin::SongLength {

namespace {

// The song's tempo ratio as the warp reads it from a file: not finite or not
// above 0 is 1.0; at most 0.75 is 0.75; else limited to 1.25 and rounded to
// four decimals.
double tempoRatio(const json::Value& warp) {
  if (!warp.is_object()) return 1.0;
  auto it = warp.find("tempoRatio");
  if (it == warp.end() || !it->is_number()) return 1.0;
  const double r = it->get<double>();
  if (!std::isfinite(r) || r <= 0) return 1.0;
  if (r <= 0.75) return 0.75;
  return std::round(std::min(r, 1.25) * 10000.0) / 10000.0;
}

}  // namespace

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
  return listed / tempoRatio(*song.warp);
}

}  // namespace tavrin::SongLength
