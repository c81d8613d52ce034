#pragma once

// Texts of the stem streamer, kept character for character.

namespace tavrin::texts::transport {

// "Cannot convert drums.aiff to 48000 Hz".
inline constexpr const char* kCannotConvert = "Cannot convert {} to {} Hz";

}  // namespace tavrin::texts::transport
