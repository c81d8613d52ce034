#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavrin {

// What tells an unchanged file from a changed one without reading it: its
// size in bytes and its content modification time in seconds since 1970
// (with the file system's sub-second part).
struct FileStamp {
  int64_t size = 0;
  double modified = 0;
  bool operator==(const FileStamp&) const = default;
};

// Asked of the file system afresh on every call; nothing when the file is
// gone or cannot be asked.
std::optional<FileStamp> fileStamp(const std::filesystem::path& file);

}  // namespace tavrin
