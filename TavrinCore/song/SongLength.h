#pragma once

#include "TavrinCore/song/Song.h"

namespace tavrin {

// How long a song is when it is listed in a set.
namespace SongLength {

// The time of the song's explicit end, else of its longest material, else of
// its content end.
double listedSeconds(const Song& song);
// The listed length as heard under the song's warp (its tempo ratio).
double playedListedSeconds(const Song& song);

}  // namespace SongLength

}  // namespace tavrin
