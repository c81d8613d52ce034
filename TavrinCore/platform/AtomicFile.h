#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin {

// Writes a whole file so that a crash at any moment leaves either the old or
// the new contents: a temporary file in the same folder, fsync, rename over
// the target, fsync of the folder. Throws Error with the user's message.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// Reads a whole file; throws Error when it cannot.
std::string readWholeFile(const std::filesystem::path& file);

}  // namespace tavrin
