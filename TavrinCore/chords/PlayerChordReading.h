#pragma once

#include "TavrinCore/chords/ChordReading.h"
#include "TavrinCore/players/Player.h"

namespace tavrin {

// How a player reads chords, kept in the player's record under
// "chordReading". The record keeps the key as it was read (a player passes
// through this build unchanged); a value that is not an object reads as the
// standard reading, and the standard reading is not written at all.
ChordReading chordReading(const Player& player);
void setChordReading(Player& player, const ChordReading& reading);

}  // namespace tavrin
