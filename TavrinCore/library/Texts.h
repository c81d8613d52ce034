#pragma once

// Texts of the song library and its store.
namespace tavrin::texts::library {

// The song library's file.
inline constexpr const char* kLibraryFileName = "library.json";
// System-log sentences (the log adds "Pellion: ").
inline constexpr const char* kLibraryWriteFailed = "the song library could not be written: {}";
inline constexpr const char* kLibrarySetAsideFailed =
    "the unreadable song library could not be set aside, so it is not written this run: {}";

}  // namespace tavrin::texts::library
