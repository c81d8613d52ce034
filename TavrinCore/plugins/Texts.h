#pragma once

// Texts of the plug-in host that reach the user.
namespace tavrin::texts::plugins {

// Each follows the plug-in's display name ("Apple AUDelay is not installed ...").
inline constexpr const char* kNotInstalled = " is not installed on this computer";
inline constexpr const char* kNotStereo = " does not take stereo in and out";
inline constexpr const char* kCouldNotLoad = " could not be loaded: ";

}  // namespace tavrin::texts::plugins
