#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavrin {

// ASCII lower case; file-name extensions and keys are ASCII.
std::string asciiLower(std::string_view text);

// The extension of a file's name in lower case, without its dot; empty when
// the name has none (a name that only starts with a dot has none).
std::string lowerExtension(const std::filesystem::path& file);

}  // namespace tavrin
