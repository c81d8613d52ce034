#pragma once

// Short texts that describe a warp to the user.
namespace tavrin::texts::warp {

// The minus sign of signed semitones and cents (not the hyphen).
inline constexpr const char* kMinus = "\u2212";
inline constexpr const char* kCent = "\u00a2";
// "×1.05": a ratio without a recorded tempo.
inline constexpr const char* kRatioFormat = "\u00d7{:.2f}";
// Appended to the tempo part of a warp with tempo returns.
inline constexpr const char* kReturnMark = " \u21a9";
// Between the recorded and the played tempo or key, and before a return's tempo.
inline constexpr const char* kArrow = " \u2192 ";
inline constexpr const char* kReturnArrow = " \u21a9 ";
inline constexpr const char* kSeparator = " \u00b7 ";

}  // namespace tavrin::texts::warp
