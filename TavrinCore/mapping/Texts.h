#pragma once

// Texts of the key-command and MIDI mapping.
namespace tavrin::texts::mapping {

// Titles of the layers.
inline constexpr const char* kSourceDefaults = "Default";
inline constexpr const char* kSourceMac = "This Mac";
inline constexpr const char* kSourceShow = "Show";

}  // namespace tavrin::texts::mapping
