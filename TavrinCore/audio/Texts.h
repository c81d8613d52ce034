#pragma once

// Texts of the audio folder (click, keyboard sound, meters) that reach the
// user.
namespace tavrin::texts::audio {

// Writing a click track file.
inline constexpr const char* kClickBufferAllocFailed = "buffer alloc failed";
inline constexpr const char* kClickFileTypeUnknown =
    "The click track cannot be written as \"{}\": use a .wav, .aiff or .caf file.";

}  // namespace tavrin::texts::audio
