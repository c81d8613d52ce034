#pragma once

// Texts of timecode values that reach the user.
namespace tavrin::texts::sync {

// Rate labels.
inline constexpr const char* kRate24 = "24 fps";
inline constexpr const char* kRate25 = "25 fps";
inline constexpr const char* kRate2997DF = "29.97 fps drop";
inline constexpr const char* kRate2997NDF = "29.97 fps non-drop";
inline constexpr const char* kRate30 = "30 fps";

// "01:00:00:00" at 30 fps, "01:00:00;00" at drop-frame.
inline constexpr const char* kTimecodeFormat = "{:02d}:{:02d}:{:02d}{}{:02d}";

// Reading a timecode domain: "'01:00:00:25' is not a valid 25 fps timecode".
inline constexpr const char* kInvalidOrigin = "'{}' is not a valid {} timecode";
inline constexpr const char* kUnknownRate =
    "Cannot initialize TimecodeRate from invalid String value {}";

// Timecode plan modes.
inline constexpr const char* kPlanPerSong = "Each song's own";
inline constexpr const char* kPlanUniqueStarts = "Unique starts";
inline constexpr const char* kPlanContinuous = "Continuous";
// "Unique starts, every 15 min".
inline constexpr const char* kPlanWithSpacing = "{}, {}";
inline constexpr const char* kSpacingHour = "every hour";
inline constexpr const char* kSpacingMinutes = "every {} min";

// Chase sources.
inline constexpr const char* kChaseOff = "Off";
inline constexpr const char* kChaseLTC = "LTC";
inline constexpr const char* kChaseMTC = "MTC";
inline constexpr const char* kUnknownChaseSource =
    "Cannot initialize ChaseSource from invalid String value {}";

// The sync output's MIDI client and ports.
inline constexpr const char* kSyncClientName = "Pellion";
inline constexpr const char* kSyncSourceName = "Pellion Sync";
inline constexpr const char* kSyncOutPortName = "Pellion Out";
inline constexpr const char* kSenderThread = "Tavrin MIDI sender";
// The sync input's MIDI client and port.
inline constexpr const char* kSyncInClientName = "Pellion Sync In";
inline constexpr const char* kSyncInPortName = "Pellion In";
// Shown for an actions destination chosen by id alone: "id 42".
inline constexpr const char* kDestinationByID = "id {}";

// Writing LTC files.
inline constexpr const char* kBufferAllocFailed = "buffer alloc failed";
inline constexpr const char* kNoAudioType = "“{}” names no audio file type that can be written.";

}  // namespace tavrin::texts::sync
