#pragma once

// Texts of the offline warp renders and their queue.

namespace tavrin::texts::warprender {

// "Cannot conform Drums.wav: no channels".
inline constexpr const char* kNoChannels = "Cannot conform {}: no channels";
inline constexpr const char* kEngineDidNotStart = "The tempo and pitch engine did not start";
// A ratio no warp setting can reach: refused before it becomes a frame count.
inline constexpr const char* kUnusableRatio =
    "Cannot conform {}: the tempo ratio {} is outside {} to {}";
inline constexpr const char* kUnusablePitch = "Cannot conform {}: the pitch {} is not a number";

// Engine log lines of a finished or failed job.
inline constexpr const char* kPrepared = "Tempo and pitch: \u201c{}\u201d prepared ({} file{})";
inline constexpr const char* kNotPrepared =
    "Tempo and pitch: \u201c{}\u201d could not be prepared \u2014 {}; it plays as recorded";
// A render whose cache file cannot be named (its refusal comes first).
inline constexpr const char* kNoCacheName = "{} cannot be named in the cache";
// The failure text of a render: "Audio/Drums.wav: <why>".
inline constexpr const char* kRenderFailed = "{}: {}";
// No private folder for sample-rate conversions: never fall back to a
// predictable name in the shared temporary folder.
inline constexpr const char* kNoConversionFolder =
    "Cannot convert {} to {} Hz: no private temporary folder ({})";

}  // namespace tavrin::texts::warprender
