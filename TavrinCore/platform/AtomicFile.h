#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin {

// Writes a whole file so that a crash at any moment leaves either the old or
// the new contents: a temporary file in the same folder, fsync, rename over
// the target, fsync of the folder. Throws Error with the user's message. A
// caller whose folder entry is made durable by a write that follows at once on
// the same file system (a backup copy before the document's own write) may
// leave out the folder's fsync.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                         bool syncFolder = true);

// Reads a whole file; throws Error when it cannot.
std::string readWholeFile(const std::filesystem::path& file);

}  // namespace tavrin
