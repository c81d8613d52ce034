#pragma once

#include <filesystem>
#include <optional>

namespace tavrin {

// The folder of Tavrin's own data files on this computer: $TAVRIN_DATA_HOME
// when set, else $XDG_DATA_HOME/Tavrin, else ~/.local/share/Tavrin; none
// when no home is known.
std::optional<std::filesystem::path> applicationDataFolder();

}  // namespace tavrin
