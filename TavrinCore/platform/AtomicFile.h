#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin {

// The most a song or show file, or a backup of one, may hold: far above any
// real document, far below what would stall the machine to read.
inline constexpr uint64_t kMaxDocumentBytes = uint64_t{64} << 20;
// The most the settings file may hold.
inline constexpr uint64_t kMaxSettingsBytes = uint64_t{8} << 20;

// Writes a whole file so that a crash at any moment leaves either the old or
// the new contents: a temporary file in the same folder, fsync, rename over
// the target, fsync of the folder. Throws Error with the user's message; a
// failure before the rename leaves the old file as it was, and a failed fsync
// of the folder is reported too (the new contents are in place but may not
// survive a power cut). A caller whose folder entry is made durable by a write
// that follows at once on the same file system (a backup copy before the
// document's own write) may leave out the folder's fsync.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         bool syncFolder = true);

// Reads a whole file; throws Error when it cannot. Only a regular file is
// read (a FIFO or device named like a document would block or never end), and
// one larger than maxBytes is refused before anything is read, with a message
// naming the file and its size.
std::string readWholeFile(const std::filesystem::path& file, uint64_t maxBytes = kMaxDocumentBytes);

}  // namespace tavrin
