#pragma once

// Texts of the key-command and MIDI mapping.
namespace tavrin::texts::mapping {

// Titles of the layers.
inline constexpr const char* kSourceDefaults = "Default";
inline constexpr const char* kSourceMac = "This Mac";
inline constexpr const char* kSourceShow = "Show";

// Menu titles of the file-manager command (the platform's word for the Finder).
inline constexpr const char* kShowNoFile = "Show in File Manager (no file)";
inline constexpr const char* kShowFileStart = "Show \u201C";
inline constexpr const char* kShowFileEnd = "\u201D in File Manager";

}  // namespace tavrin::texts::mapping
