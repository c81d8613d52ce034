#pragma once

// Hashes that stay the same from run to run and machine to machine, for names
// of cached files (converted stems, warp renders) that must be found again.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin {

// FNV-1a, 64 bits.
uint64_t fnv1a64(std::string_view bytes) noexcept;

// The key of a file's current version: its normalised absolute path, "|",
// and its content modification time in seconds since 1970 (0 when it cannot
// be read). A new modification date gives a new key.
std::string fileVersionKey(const std::filesystem::path& file);

// fnv1a64 of fileVersionKey, as the decimal text that cache names carry.
std::string fileVersionHash(const std::filesystem::path& file);

}  // namespace tavrin
