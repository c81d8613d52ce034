#pragma once

// Texts of the application shell without Qt: the safe-start question and its
// log line. "⇧" reads "Shift" here.
namespace tavrin::texts::shell {

inline constexpr const char* kUnknownPlugins = "(unknown)";
inline constexpr const char* kCrashTitle = "{} quit unexpectedly last time";
inline constexpr const char* kCrashInformative =
    "It quit while these plug-ins were running:\n\n{}\n\nIf one of them made it quit, start "
    "without plug-ins: every insert plays dry — the song files keep them — until you load them "
    "from the Mixer's header.";
inline constexpr const char* kShiftTitle = "Start without plug-ins?";
inline constexpr const char* kShiftInformative =
    "Shift was held while {} started. Without plug-ins every insert plays dry — the song files "
    "keep them — until you load them from the Mixer's header.";
inline constexpr const char* kLoadPlugins = "Load Plug-ins";
inline constexpr const char* kStartDry = "Start Without Plug-ins";
inline constexpr const char* kStartedDry = "Started without plug-ins";
inline constexpr const char* kStartedDryNames = " (the last run ended while these rendered: {})";
inline constexpr const char* kStartedDryTail = " — load them from the Mixer's header";

}  // namespace tavrin::texts::shell
