#pragma once

// Texts of the show-file tools that reach the engine log.
namespace tavrin::texts::showfiles {

inline constexpr const char* kBackupFailed = "Backup of {} failed: {}";
inline constexpr const char* kRenamed = "Renamed {} \u2192 {}";
inline constexpr const char* kNewShowFileName = "show.zararureze";
inline constexpr const char* kSetlistBackupKeySuffix = " (setlist)";

}  // namespace tavrin::texts::showfiles
