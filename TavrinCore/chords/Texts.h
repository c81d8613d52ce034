#pragma once

// Texts of chord readings and keys shown to the band.
namespace tavrin::texts::chords {

// Instrument keys (menu titles).
inline constexpr const char* kConcert = "Concert";
inline constexpr const char* kBFlatInstrument = "B\u266D instrument";
inline constexpr const char* kEFlatInstrument = "E\u266D instrument";
inline constexpr const char* kFInstrument = "F instrument";
inline constexpr const char* kCapo = "Capo {}";

// Nashville bases (menu titles and short words).
inline constexpr const char* kRelativeMajor = "Relative major (common)";
inline constexpr const char* kSongKey = "Song key";
inline constexpr const char* kRelativeMajorShort = "rel. major";
inline constexpr const char* kSongKeyShort = "song key";

// Band labels of a chord reading on a stage screen.
inline constexpr const char* kBandBFlat = "B\u266D";
inline constexpr const char* kBandEFlat = "E\u266D";
inline constexpr const char* kBandF = "F";
inline constexpr const char* kBandNashville = "Nashville";
inline constexpr const char* kBandJoin = " \u00B7 ";
inline constexpr const char* kBandDegreeOne = "1 = {}";

}  // namespace tavrin::texts::chords
