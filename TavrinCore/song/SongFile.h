#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/song/AudioFileRef.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {

// The song file in its song folder: reading, writing, its names, and new
// songs from a folder of stems. Writes the bare file only; backups belong to
// the show-folder tools.
namespace SongFile {

inline constexpr std::string_view songExtension = "zuvoror";
inline constexpr std::string_view legacySongExtension = "tvsong";
// The oldest form: "<name>.tavrin.json", first written as "song.tavrin.json".
inline constexpr std::string_view fileSuffix = ".tavrin.json";
inline constexpr std::string_view defaultFileName = "song.tavrin.json";
// Extensions (lower case) that count as audio stems.
bool isAudioExtension(std::string_view extension);

// A failure to read a song file: "Could not read <file>: <reason>".
class LoadError : public Error {
 public:
  using Error::Error;
};

// The timecode domain every new song gets: 25 fps from 01:00:00:00. It may be
// assigned; songs made afterwards take the new value. Any thread.
TimecodeDomain newSongTimecode();
void setNewSongTimecode(TimecodeDomain timecode);

// Song files are named "*.zuvoror", "*.tvsong" (either in any case) or
// "*.tavrin.json" (as written), and never begin with ".".
bool isSongFile(const std::filesystem::path& file);

// Reads and decodes a song file. A newer schema is thrown as
// Song::UnsupportedSchema, unchanged; any other failure as LoadError. Never
// writes anything.
Song load(const std::filesystem::path& file);
// Decodes a song from text already read; errors pass through unchanged.
Song song(std::string_view text);
// The song file's bytes: sorted keys, pretty-printed, "/" unescaped.
std::string data(const Song& song);
// Writes the file atomically: a reader sees the old or the new file, never half.
void save(const Song& song, const std::filesystem::path& file);

// The song file of a folder: the newest song file by modification time (equal
// times: the current form first, then the smaller name); none when it holds none.
std::optional<std::filesystem::path> songURL(const std::filesystem::path& folder);

// The path of a file relative to a folder it lies in, joined with "/"; the
// bare file name when it lies elsewhere.
std::string relativePath(const std::filesystem::path& file, const std::filesystem::path& folder);
// Opens an audio file and describes it for a track. Throws the reader's Error.
AudioFileRef audioFileRef(const std::filesystem::path& file, const std::filesystem::path& folder);
// A new song with one track per audio stem directly in the folder, in the
// file manager's order (digits compare as numbers: "Take 2" before "Take 10").
Song defaultSong(const std::filesystem::path& stemsFolder,
                 std::optional<std::string> name = std::nullopt);

// The file manager's order of names: letters without case, runs of digits by
// their value.
bool standardLess(std::string_view a, std::string_view b);

}  // namespace SongFile

}  // namespace tavrin
