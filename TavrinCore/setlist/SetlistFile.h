#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "TavrinCore/setlist/Setlist.h"

namespace tavrin {

// Reading and writing a show's setlist file. Writing here is plain (atomic,
// without a backup); saves of a show go through ShowFiles::writeSetlist,
// which keeps the backup first.
namespace SetlistFile {

using Path = std::filesystem::path;

inline constexpr const char* fileSuffix = ".setlist.json";
inline constexpr const char* defaultFileName = "show.setlist.json";

// Throws Setlist::UnsupportedSchema, or Error "Could not read <name>: <why>".
Setlist load(const Path& file);
// The exact bytes a setlist is written as.
std::string encoded(const Setlist& setlist);
void save(const Setlist& setlist, const Path& file);
// A new setlist of the song folders directly inside a folder, in natural
// name order (Song 2 before Song 10).
Setlist scan(const Path& folder, const std::optional<std::string>& name = std::nullopt);

bool isSongFolder(const Path& location);

// Natural, case-insensitive order of file names; digit runs compare by value.
bool naturalLess(const std::string& a, const std::string& b);

}  // namespace SetlistFile

}  // namespace tavrin
