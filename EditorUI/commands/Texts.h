#pragma once

// Texts of the menu bar, the context menus and the key names shown in menus.
namespace tavrin::texts::editorui {

inline constexpr const char* kMainMenuTitle = "MainMenu";
inline constexpr const char* kNoSong = "No song";
inline constexpr const char* kCrossfadeFader = "Crossfade Fader";

// Key names in the shortcut column of menus.
inline constexpr const char* kCtrl = "Ctrl";
inline constexpr const char* kAlt = "Alt";
inline constexpr const char* kMeta = "Meta";
inline constexpr const char* kShift = "Shift";
inline constexpr const char* kSpace = "Space";
inline constexpr const char* kReturn = "Return";
inline constexpr const char* kEscape = "Esc";
inline constexpr const char* kDelete = "Backspace";
inline constexpr const char* kForwardDelete = "Del";
inline constexpr const char* kTab = "Tab";
inline constexpr const char* kPageUp = "PgUp";
inline constexpr const char* kPageDown = "PgDown";
inline constexpr const char* kHome = "Home";
inline constexpr const char* kEnd = "End";
inline constexpr const char* kUp = "Up";
inline constexpr const char* kDown = "Down";
inline constexpr const char* kLeft = "Left";
inline constexpr const char* kRight = "Right";

}  // namespace tavrin::texts::editorui
