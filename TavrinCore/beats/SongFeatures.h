#pragma once

// The onset features of a whole song on its own time line, made from the
// audio of the chosen source tracks: each file analysed once (through its
// cache), laid where the track plays it, the files of a track added, and the
// tracks mixed at a common peak.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TavrinCore/beats/OnsetFeatures.h"
#include "TavrinCore/song/Song.h"

namespace tavrin::BeatAnalysis {

// Throws ReadError "No audio to detect the tempo from" without source tracks,
// "Cannot read <name>" for a file outside the song folder, or the reading
// failure of the first file that cannot be read.
Features songFeatures(const Song& song, const std::filesystem::path& folder,
                      const std::vector<Uuid>& ids, const Progress& progress = {});

// A file's features laid onto the song's time line by its placements (in
// order; a later one wins where they overlap).
Features place(const Features& file, const std::vector<Placement>& placements, double songSeconds);
// Tracks mixed with each scaled to a peak of 1.
Features combine(const std::vector<Features>& tracks);
Features trackFeatures(const Track& track, const std::map<std::string, Features>& files,
                       double songSeconds);

}  // namespace tavrin::BeatAnalysis
