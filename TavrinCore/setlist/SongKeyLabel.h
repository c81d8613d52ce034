#pragma once

#include <string>

#include "TavrinCore/song/Song.h"

namespace tavrin {

// The key of a song as the song library and the set sheet show it: the typed
// key when it reads as one, else a key guessed from the chord lane, else "–".
std::string keyLabel(const Song& song);

}  // namespace tavrin
