#pragma once

// Texts of the command system: titles of generated rows and of menus, and the
// words of the command listings.
namespace tavrin::texts::commands {

// Generated rows.
inline constexpr const char* kPartTitle = "Part ";
inline constexpr const char* kMuteSlotTitle = "Mute Slot ";
inline constexpr const char* kSoloSlotTitle = "Solo Slot ";
inline constexpr const char* kSyncOffTitle = "Off";

// Submenus that hold generated rows.
inline constexpr const char* kPartMenu = "Part";
inline constexpr const char* kPartByNumberMenu = "Part by Number";
inline constexpr const char* kMixMenu = "Mix";
inline constexpr const char* kKeySlotsMenu = "Key Slots";
inline constexpr const char* kSyncMenu = "Sync";
inline constexpr const char* kQuantizeMenu = "Quantize";
inline constexpr const char* kSnapMenu = "Snap";
inline constexpr const char* kThemeMenu = "Theme";
inline constexpr const char* kLayoutsMenu = "Layouts";

// Section headers of the File menu (the first is the interface's word for a show).
inline constexpr const char* kSongHeader = "Song";

// Menus.
inline constexpr const char* kFileMenu = "File";
inline constexpr const char* kEditMenu = "Edit";
inline constexpr const char* kSetlistMenu = "Setlist";
inline constexpr const char* kSongMenu = "Song";
inline constexpr const char* kTransportMenu = "Transport";
inline constexpr const char* kViewMenu = "View";
inline constexpr const char* kWindowMenu = "Window";
inline constexpr const char* kHelpMenu = "Help";

// Dynamic lists.
inline constexpr const char* kGoToSong = "Go to Song";
inline constexpr const char* kGoToPart = "Go to Part";
inline constexpr const char* kOpenRecent = "Open Recent";
inline constexpr const char* kMasterLanes = "Master Lanes";
inline constexpr const char* kAtEnd = "At End";
inline constexpr const char* kCrossfade = "Crossfade";
inline constexpr const char* kBackToSongTempo = "Back to Song Tempo";
inline constexpr const char* kYourLayouts = "Your Layouts";

// Command listings of the tavrin-commands tool.
inline constexpr const char* kUsage =
    "usage: tavrin-commands --table | --menus [--state FILE] | --key-commands\n";
inline constexpr const char* kStateNotObject = "The state is not a JSON object.";
inline constexpr const char* kStateNotBoolean = "The state field \"{}\" must be true or false.";
inline constexpr const char* kStateNotInteger = "The state field \"{}\" must be an integer.";
inline constexpr const char* kStateNotText = "The state field \"{}\" must be a text.";
inline constexpr const char* kStateUnknownField = "The state has no field \"{}\".";
inline constexpr const char* kStateCannotOpen = "cannot open it";
inline constexpr const char* kStateTooLarge = "too large";
inline constexpr const char* kStateUnreadable =
    "tavrin-commands: cannot read the state file {}: {}\n";

}  // namespace tavrin::texts::commands
