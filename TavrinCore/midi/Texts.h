#pragma once

// Texts of the mapping model and the MIDI file reader: refusals of stored
// mapping data, the key-command file's messages, key names shown to people.
namespace tavrin::texts::midi {

// Stored key bindings and triggers.
inline constexpr const char* kNotAKey = "not a key: ";
inline constexpr const char* kTriggerNeedsMessage = "a MIDI trigger needs note, cc or pc";

// Key-command files.
inline constexpr const char* kSchemaTooNewStart =
    "This key-command file was saved with schema version ";
inline constexpr const char* kSchemaTooNewMiddle = "; this build reads up to ";
inline constexpr const char* kSchemaTooNewEnd = ".";

// A show's mapping with entries this build cannot read: they are kept as read
// and written back, but take no part in the mapping.
inline constexpr const char* kUnreadableEntriesStart = "Show mapping: kept unread and left out: ";

// Trigger texts.
inline constexpr const char* kNotePrefix = "Note ";
inline constexpr const char* kCCPrefix = "CC ";
inline constexpr const char* kPCPrefix = "PC ";
inline constexpr const char* kPCAny = "PC any";
inline constexpr const char* kSeparator = " \u00B7 ";
inline constexpr const char* kChannelPrefix = "ch ";
inline constexpr const char* kPortPrefix = "port ";
inline constexpr const char* kLatching = "latching";

}  // namespace tavrin::texts::midi
