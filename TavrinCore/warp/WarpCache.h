#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/song/Song.h"
#include "TavrinCore/warp/WarpPlan.h"

namespace tavrin {

// The offline renders of a song's audio, one file per source file, output
// rate and conform, in the song folder's "warp.nosync". A file's name carries
// everything that decides its content, so a file present under its name is
// done, and a changed source or warp simply needs files of other names. Keeps
// no state: every answer is read from the file system.
namespace WarpCache {

using Path = std::filesystem::path;

inline constexpr const char* folderName = "warp.nosync";
inline constexpr int64_t engineVersion = 1;
inline constexpr std::array<double, 6> usualRates{44100, 48000, 88200, 96000, 176400, 192000};

// "Audio/Drums.wav|<modified ms>|<bytes>": path relative to the song folder
// (the whole path for a source outside it), 0 for what cannot be read.
std::string sourceKey(const Path& source, const Path& songFolder);
// FNV-1a 64 of the key, upper-case hexadecimal.
std::string sourceHash(const std::string& key);

// Why a rate or a conform cannot name a cache file (a ratio, rate or time
// that is not finite, not positive or beyond what milliseconds hold);
// absent when it can.
std::optional<std::string> refusal(double rate, const WarpPlan::Conform& conform);

Path folder(const Path& songFolder);
// The cache file of a source at a rate under a conform; absent when refused.
std::optional<Path> url(const Path& source, const Path& songFolder, double rate,
                        const WarpPlan::Conform& conform);
std::optional<Path> existing(const WarpRender& render, const Path& songFolder, double rate);
std::vector<WarpRender> missing(const Song& song, const Path& songFolder, double rate);
bool isPrepared(const Song& song, const Path& songFolder, double rate);
// Entries of the song's cache folder that no render of the song at this rate
// is named by: other rates, older sources or warps, unfinished renders.
std::vector<Path> stale(const Song& song, const Path& songFolder, double rate);

}  // namespace WarpCache

}  // namespace tavrin
