#pragma once

// Which tracks of a song beat detection listens to: those the user chose
// (tracks or whole groups), or, when none are chosen, the drum-like tracks.

#include <optional>
#include <vector>

#include "TavrinCore/beatmap/BeatMap.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/Song.h"

namespace tavrin::BeatAnalysis {

// The tracks with audio among the given track and group ids (groups at any
// depth), each once, in the song's display order. Ids naming nothing count
// for nothing.
std::vector<Track> sourceTracks(const Song& song, const std::vector<Uuid>& ids);
// The drum-like tracks with audio, else the first track with audio alone.
std::vector<Track> suggestedSources(const Song& song);
std::optional<Track> suggestedSource(const Song& song);

// The beat source naming a track: its id, its name and its beat placements.
BeatSource beatSource(const Track& track);

}  // namespace tavrin::BeatAnalysis
