#pragma once

// Texts of the rig server: names, action texts and log lines.
namespace tavrin::texts::rig {

inline constexpr const char* kDefaultSatelliteName = "satellite";
inline constexpr const char* kActionFrom = "{} from {}";
inline constexpr const char* kActionRefusedNoProof = "{} from {} refused (no passphrase proof)";

// Log lines of the rig (the engine log shows them).
inline constexpr const char* kEncodeFailed =
    "Rig: the {} could not be encoded ({}); satellites keep the previous one";
inline constexpr const char* kMarksRefused = "Rig: marks upload from {} refused: {}";
inline constexpr const char* kMarksOtherPlayer = "the marks belong to another player";
inline constexpr const char* kMarksOtherLane = "the marks belong to another lane";
inline constexpr const char* kMarksUnknownSender = "the sender has not joined";
inline constexpr const char* kNonceFailed =
    "Rig: the secure random source failed; {} was not welcomed";
inline constexpr const char* kSatelliteRefused =
    "Rig: {} refused: the rig serves at most {} satellites";

// The aggregate device: "The aggregate device could not be made (CoreAudio
// <status>)" with this system's words and status (-1: unknown).
inline constexpr const char* kAggregateUnavailable =
    "The aggregate device could not be made (audio -1)";

}  // namespace tavrin::texts::rig
