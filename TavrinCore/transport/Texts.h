#pragma once

// Texts of the transport helpers that reach the user or the logs.
namespace tavrin::texts::transport {

// System log (after the "Pellion: " prefix), once a start-up sweep removed
// folders that crashed or killed processes left behind.
inline constexpr const char* kSweptStaleFolders = "removed {} stale {}* folder(s)";

// Creating a process temporary folder.
inline constexpr const char* kTempFolderFailed = "Could not create the temporary folder \"{}\": {}";

}  // namespace tavrin::texts::transport
