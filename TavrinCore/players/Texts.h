#pragma once

// Texts of the band's stage aids.
namespace tavrin::texts::players {

// Sound-check steps.
inline constexpr const char* kSoundCheckClick = "Click";
inline constexpr const char* kSoundCheckGuide = "Guide";
inline constexpr const char* kSoundCheckGroup = "Group";
inline constexpr const char* kSoundCheckTrack = "Track";
inline constexpr const char* kOutput = "output ";
inline constexpr const char* kOutputs = "outputs ";
inline constexpr const char* kAnd = " and ";
inline constexpr const char* kStepDash = " — ";

// Stage-message placeholders.
inline constexpr const char* kSongPlaceholder = "{song}";
inline constexpr const char* kNextSongPlaceholder = "{next song}";
inline constexpr const char* kPartPlaceholder = "{part}";
inline constexpr const char* kNextPartPlaceholder = "{next part}";

}  // namespace tavrin::texts::players
