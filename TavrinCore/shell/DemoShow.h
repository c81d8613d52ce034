#pragma once

#include <filesystem>

namespace tavrin {

// A small show that a newcomer hears at once on a fresh machine: two short
// songs with generated stems (a sine chord and a bass line), a one-bar
// count-in, and a part that stops the song at its end. Written with the
// same document writers every save uses.
namespace DemoShow {

inline constexpr const char* folderName = "Demo Show";

// Writes the show into folder (created when missing) with stems of
// stemSeconds each; answers the setlist file. Throws Error on a file error.
std::filesystem::path write(const std::filesystem::path& folder, double stemSeconds = 16.0);

}  // namespace DemoShow

}  // namespace tavrin
