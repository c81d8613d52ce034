#pragma once

// Texts of the sound devices that reach the user.
namespace tavrin::texts::audiodevice {

// Device control and the input tap.
inline constexpr const char* unknownDevice = "Unknown device";
inline constexpr const char* couldNotReadSampleRate = "Could not read device sample rate";
inline constexpr const char* deviceRefusedSampleRate = "Device refused sample rate";
inline constexpr const char* couldNotListSampleRates = "Could not list device sample rates";
inline constexpr const char* couldNotReadBufferSize = "Could not read the IO buffer size";
inline constexpr const char* deviceRefusedBuffer = "Device refused an IO buffer of";
inline constexpr const char* couldNotReadBufferRange = "Could not read the IO buffer range";
inline constexpr const char* noDefaultOutputDevice = "No default output device";
inline constexpr const char* hasNoInputs = " has no inputs";
inline constexpr const char* couldNotCreateInputProc = "Could not create the input IO proc";
inline constexpr const char* couldNotStartInputProc = "Could not start the input IO proc";

}  // namespace tavrin::texts::audiodevice
