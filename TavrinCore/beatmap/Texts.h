#pragma once

// Texts of the beat map and the tempo-map derivation that reach the user.
namespace tavrin::texts::beatmap {

inline constexpr const char* kTempoOutOfRange = "A bar's tempo ({:.1f} BPM) is out of range";
inline constexpr const char* kTooFewBeats = "Too few beats to make a tempo map";
inline constexpr const char* kNotInOrder = "The beats are not in order";

// A damaged song file's beat map.
inline constexpr const char* kBeatTimeNotFinite = "A beat time of the beat map is not a number";
inline constexpr const char* kBeatMapMeter =
    "The beat map's meter {} is not a valid time signature";

}  // namespace tavrin::texts::beatmap
