#pragma once

// Texts of the platform layer that reach the user or the logs.
namespace tavrin::texts::platform {

inline constexpr const char* kSystemLogPrefix = "Pellion: ";

// JSON reading (the decoder's own errors).
inline constexpr const char* kJsonNotJson =
    "The data couldn't be read because it isn't valid JSON: ";
inline constexpr const char* kJsonKeyNotFound = "No value associated with key \"{}\"{}.";
inline constexpr const char* kJsonTypeMismatch = "Expected {} but found {}{}.";
inline constexpr const char* kJsonNotInteger = "Expected an integer but found {}{}.";
inline constexpr const char* kJsonOutOfRange = "The number {} does not fit{}.";
inline constexpr const char* kJsonAtPath = " at {}";
inline constexpr const char* kJsonNumberTooLarge = "a number is too large to be read ({})";
inline constexpr const char* kJsonFloatOutOfRange = "The number {} is too large{}.";
inline constexpr const char* kJsonNotFinite =
    "Could not save: the number at {} is not finite (it is {}).";
inline constexpr const char* kJsonNotFiniteAtRoot =
    "Could not save: the value is not a finite number (it is {}).";
inline constexpr const char* kJsonInvalidUuid =
    "Attempted to decode UUID from invalid UUID string.";

// Files.
inline constexpr const char* kWriteFailed = "Could not write \"{}\": {}";
inline constexpr const char* kReadFailed = "Could not read \"{}\": {}";
inline constexpr const char* kFolderSyncFailed =
    "Wrote \"{}\", but could not make the save safe on disk: {}";
inline constexpr const char* kNotRegularFile = "Could not read \"{}\": it is not a regular file";
inline constexpr const char* kFileTooLarge =
    "Could not read \"{}\": it holds {} bytes, more than the {} bytes a file of its kind may hold";

// Audio files (the reason part of a caller's message).
inline constexpr const char* kAudioNotRegularFile = "it is not a regular file";
inline constexpr const char* kAudioNoFrameCount = "its length cannot be known";
inline constexpr const char* kAudioBadShape = "it has {} channels at {} Hz";
inline constexpr const char* kAudioFormatUnsupported =
    "that file type cannot hold samples of that format";
inline constexpr const char* kAudioRateUnsupported = "a sample rate of {} Hz cannot be written";
inline constexpr const char* kAudioChannelsUnsupported = "{} channels cannot be written";
inline constexpr const char* kAudioShortRead = "the file ends before its stated length";
inline constexpr const char* kAudioNotMp4 = "it cannot be read as an MP4 or M4A file ({})";
inline constexpr const char* kAudioNoSound = "it holds no sound";
inline constexpr const char* kAudioCodecUnsupported = "its sound is neither AAC nor Apple Lossless";
inline constexpr const char* kAudioDecodeFailed = "its sound cannot be decoded ({})";
inline constexpr const char* kAudioShapeChanges = "its channels or sample rate change partway";
inline constexpr const char* kAudioTooLong = "it is longer than {} hours";
inline constexpr const char* kConverterUnavailable = "no converter from {} Hz to {} Hz";

// Temporary folders.
inline constexpr const char* kTempBaseFailed = "Could not create a private temporary folder: {}";
inline constexpr const char* kTempFolderFailed = "Could not create the temporary folder \"{}\": {}";
// The single-instance socket: what a second launch says when it cannot hand
// its files over.
inline constexpr const char* kInstanceTooManyFiles = "At most {} files can be handed over at once.";
inline constexpr const char* kInstanceBadCommand = "“{}” is not a command name.";
inline constexpr const char* kInstanceBadPath = "“{}” cannot be handed over.";
inline constexpr const char* kTerminationWatchFailed =
    "Could not watch for the termination signal: {}";
inline constexpr const char* kInstanceLockFailed = "Could not lock \"{}\": {}";
// System log (after the "Pellion: " prefix), once a start-up sweep removed
// folders that crashed or killed processes left behind.
inline constexpr const char* kSweptStaleFolders = "removed {} stale {}* folder(s)";

// HTTP transfers (the transport's own reasons, where libcurl gives none).
inline constexpr const char* kHttpStalled = "The server sent nothing for {} seconds.";
inline constexpr const char* kHttpSetupFailed = "The HTTP transfer could not be set up.";

// Raw DEFLATE streams.
inline constexpr const char* kDeflateSize = "Deflate: expected {} bytes, got {}.";

}  // namespace tavrin::texts::platform
