#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// An audio file of a song folder with its format.
struct AudioFileRef {
  std::string path;  // relative to the song folder
  double sampleRate = 0;
  int64_t frames = 0;
  int64_t channels = 0;

  // The reference of a track without a file.
  static AudioFileRef noFile() { return {}; }

  double durationSeconds() const;

  // True when the path names a file inside the song folder: not empty, not
  // absolute, and no component is "..". A path read from a song file that
  // fails this is treated as a missing file, so a shared or downloaded song
  // can never make us read or write outside its own folder.
  bool isInsideFolder() const;
  // The file inside the song folder; nothing when the path is not inside it
  // (see isInsideFolder) or a symbolic link on the way leads out of the folder.
  std::optional<std::filesystem::path> url(const std::filesystem::path& songFolder) const;

  static AudioFileRef decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const AudioFileRef&) const = default;
};

}  // namespace tavrin
