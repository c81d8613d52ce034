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

// The rig link's engine-log lines. The passphrase itself is never logged.
namespace tavrin::texts::shell {

inline constexpr const char* kPassphraseMoved =
    "Rig link: the passphrase moved from the settings file into the secret service";
inline constexpr const char* kPassphraseInMemory =
    "Rig link: no secret service here — the passphrase is kept only until {} quits; enter it "
    "again after the next start";
inline constexpr const char* kShowPort =
    "Rig link: the show's port {} while it is open (this computer keeps {})";
inline constexpr const char* kShowRemoteRefused =
    "Rig link: the show asks for remote control; it stays as this computer has it";

}  // namespace tavrin::texts::shell

// The self-test's lines.
namespace tavrin::texts::shell {

inline constexpr const char* kSelfTestPlay =
    "Continuous play {:.0f} s: pos={} delta={} null hold={:.1f} dB trigger→fire={} frames first "
    "audio={} IO buffer={} click frame={} ltc frame={}";
inline constexpr const char* kSelfTestSync =
    "Sync out: MTC {} QF={} clocks={} SPP={} lead={} ms window={} fr ({:.1f} ms) out "
    "latency={:.1f} ms packets={}";
inline constexpr const char* kNotAvailable = "n/a";
inline constexpr const char* kOff = "off";
inline constexpr const char* kRateSwitchFailed = "Rate switch failed: {}";
inline constexpr const char* kRateRestoreFailed = "Rate restore failed: {}";

}  // namespace tavrin::texts::shell

// Labels of the rig report lines when a show is opened.
namespace tavrin::texts::shell {

inline constexpr const char* kShowRigLabel = "Show rig";
inline constexpr const char* kThisComputersRigLabel = "Rig (this computer's)";

}  // namespace tavrin::texts::shell
