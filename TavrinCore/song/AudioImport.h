#pragma once

// Audio files brought into a song folder: where each goes, copies under free
// names, their format as a reference, and the tracks they become.

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/AudioFileRef.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/Track.h"

namespace tavrin::AudioImport {

inline constexpr std::array<const char*, 9> extensions = {"wav", "wave", "aif", "aiff", "aifc",
                                                          "caf", "flac", "m4a", "mp3"};

struct Imported {
  AudioFileRef ref;
  std::string name;
  bool operator==(const Imported&) const = default;
};

bool isAudioFile(const std::filesystem::path& file);
// The file itself when it lies in the song folder already; otherwise the first
// free name there (Kick.wav, Kick 2.wav …). `taken` holds names already
// handed out; a name counts as taken in any case.
std::filesystem::path target(const std::filesystem::path& source,
                             const std::filesystem::path& folder,
                             const std::set<std::string>& taken);
std::vector<std::filesystem::path> targets(const std::vector<std::filesystem::path>& sources,
                                           const std::filesystem::path& folder);
// The file's name without its last extension.
std::string trackName(const std::filesystem::path& file);
// Copies the sources from outside the folder in (never over an existing
// file: one that appears at a chosen name meanwhile makes the copy take the
// next free name) and describes each. Throws Error when a copy fails or a
// target cannot be opened as audio; copies made before stay.
std::vector<Imported> copyIntoSong(const std::vector<std::filesystem::path>& sources,
                                   const std::filesystem::path& folder);
Track track(const Uuid& id, const std::string& name, const AudioFileRef& ref,
            std::optional<double> startSeconds);
// Gives the track its file when it has none: true when it did.
bool fill(Song& song, const Uuid& trackID, const AudioFileRef& ref,
          std::optional<double> startSeconds);

}  // namespace tavrin::AudioImport
