#pragma once

#include <optional>
#include <string>

#include "TavrinCore/chords/SongKey.h"
#include "TavrinCore/song/Song.h"

// A song's key and warp label, which need its chords.
namespace tavrin::SongWarp {

// The stored key when it reads as one, else one guessed from the main chord
// lane.
std::optional<SongKey> keyOrGuess(const Song& song);
// "D → E · 120 → 126"; absent without a warp that changes anything.
std::optional<std::string> warpLabel(const Song& song);

}  // namespace tavrin::SongWarp
