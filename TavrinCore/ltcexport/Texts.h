#pragma once

// Texts of the LTC export that reach the user.
namespace tavrin::texts::ltcexport {

inline constexpr const char* kSetlistNeedsContinuous =
    "One file for the whole setlist needs the Continuous timecode (Setlist inspector ▸ Timecode)";
inline constexpr const char* kLengthUnknown =
    "The length of “{}” is not known — open it once, or run the preflight";
// “Intro”, “Finale” left out: their lengths are not known — open them once, …
inline constexpr const char* kLeftOut =
    "{} left out: {} not known — open {} once, or run the preflight";
inline constexpr const char* kQuotedTitle = "“{}”";
inline constexpr const char* kTitleSeparator = ", ";
inline constexpr const char* kItsLengthIs = "its length is";
inline constexpr const char* kTheirLengthsAre = "their lengths are";
inline constexpr const char* kIt = "it";
inline constexpr const char* kThem = "them";
inline constexpr const char* kSongTitle = "Song {}";

// "03 Intro-Outro · LTC 25 · 10.00.00.00.wav"
inline constexpr const char* kNumberPrefix = "{:02d} ";
inline constexpr const char* kFileName = "{}{} · LTC {} · {}.wav";

inline constexpr const char* kCancelled = "The export was cancelled.";
inline constexpr const char* kNoFolder = "The folder “{}” is not there.";
inline constexpr const char* kBadName = "“{}” cannot be a file name.";

}  // namespace tavrin::texts::ltcexport
