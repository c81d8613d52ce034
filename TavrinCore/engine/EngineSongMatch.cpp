// Tempo and key matches of entries as planned from the setlist and the
// songs on disk, and the played lengths of entries.
#include <algorithm>
#include <map>

#include "TavrinCore/engine/EngineSongs.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/setlist/SongCrossfade.h"
#include "TavrinCore/song/SongLength.h"

namespace tavrin {

TempoMatch EngineSongs::match(std::optional<int64_t> entry) {
  if (!entry || !state_.setlist || *entry < 0 ||
      *entry >= static_cast<int64_t>(state_.setlist->entries.size()))
    return TempoMatch::none();
  const auto& entries = state_.setlist->entries;
  if (std::none_of(entries.begin(), entries.end(),
                   [](const SetlistEntry& e) { return e.matchTempo || e.matchKey; }))
    return TempoMatch::none();
  if (auto cached = matchFactorCache_.find(*entry); cached != matchFactorCache_.end())
    return cached->second;
  // Each entry's song is read at most once for this answer.
  std::map<size_t, std::optional<Song>> songs;
  const Setlist setlist = *state_.setlist;
  const TempoMatch result =
      SongCrossfade::match(static_cast<size_t>(*entry), setlist, [&](size_t index) -> const Song* {
        auto found = songs.find(index);
        if (found == songs.end())
          found = songs.emplace(index, entrySong(static_cast<int64_t>(index))).first;
        return found->second ? &*found->second : nullptr;
      });
  matchFactorCache_[*entry] = result;
  return result;
}

double EngineSongs::matchFactor(std::optional<int64_t> entry) {
  return match(entry).factor;
}

void EngineSongs::forgetMatches() {
  matchFactorCache_.clear();
}

std::optional<double> EngineSongs::entryPlayedSeconds(int64_t index) {
  const std::shared_ptr<LoadedSong> current = context_.current;
  if (current && state_.currentEntryIndex == index) {
    const double rate = state_.outputSampleRate;
    if (rate <= 0.0) return 0.0;
    const Song played = playedSong(*current);
    return static_cast<double>(
               current->song.endFrame(played.tempoMap, rate, current->longestFrames)) /
           rate;
  }
  const std::optional<Song> song = entrySong(index);
  if (!song) return std::nullopt;
  return SongLength::playedListedSeconds(song->matched(match(index)));
}

}  // namespace tavrin
