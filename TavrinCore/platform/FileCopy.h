#pragma once

#include <filesystem>

namespace tavrin {

// Copies a regular file to a new name and never replaces anything: false when
// something already exists at `to` (also a link or a file that appeared since
// the name was chosen). Throws Error with the system's reason on any other
// failure; a partly written copy is removed.
bool copyFileNoClobber(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tavrin
