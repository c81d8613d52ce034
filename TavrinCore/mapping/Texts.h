#pragma once

// Texts of the key-command and MIDI mapping.
namespace tavrin::texts::mapping {

// Titles of the layers.
inline constexpr const char* kSourceDefaults = "Default";
inline constexpr const char* kSourceMac = "This Mac";
inline constexpr const char* kSourceShow = "Show";

// This computer's key-command file and its reports.
inline constexpr const char* kMacFileStem = "Key Commands.";
inline constexpr const char* kMacProfileName = "This Mac";
inline constexpr const char* kReportStart = "Key commands: ";
inline constexpr const char* kReadFailedMiddle = " could not be read (";
inline constexpr const char* kReadFailedEnd = ") \u2014 the defaults apply";
inline constexpr const char* kWriteFailedMiddle = " could not be written (";
inline constexpr const char* kWriteFailedEnd = ")";

// Menu titles of the file-manager command (the platform's word for the Finder).
inline constexpr const char* kShowNoFile = "Show in File Manager (no file)";
inline constexpr const char* kShowFileStart = "Show \u201C";
inline constexpr const char* kShowFileEnd = "\u201D in File Manager";

}  // namespace tavrin::texts::mapping
