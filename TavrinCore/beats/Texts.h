#pragma once

// Texts of the beat analysis that reach the user.
namespace tavrin::texts::beats {

// "Cannot read drums.wav".
inline constexpr const char* kCannotRead = "Cannot read {}";
inline constexpr const char* kNoAudio = "No audio to detect the tempo from";

}  // namespace tavrin::texts::beats
