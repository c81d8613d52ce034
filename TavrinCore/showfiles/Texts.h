#pragma once

// Texts of the show-file tools that reach the engine log.
namespace tavrin::texts::showfiles {

inline constexpr const char* kBackupFailed = "Backup of {} failed: {}";
inline constexpr const char* kRenamed = "Renamed {} \u2192 {}";
inline constexpr const char* kNewShowFileName = "show.zararureze";
inline constexpr const char* kSetlistBackupKeySuffix = " (setlist)";
// The name of a song file when neither the song nor its folder gives one.
inline constexpr const char* kFallbackSongName = "Song";
// A song file whose path leads out of its song folder is never written.
inline constexpr const char* kOutsideSongFolder =
    "Could not write {}: it lies outside the song folder {}";

inline constexpr const char* kSupersededMoved =
    "{} is older than {}: moved into {} (File \u25b8 Revert to Backup\u2026 brings it back)";
inline constexpr const char* kSupersededNotMoved =
    "{} is older than {} and could not be moved into Backups: {}";

}  // namespace tavrin::texts::showfiles
