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

// The MIDI file reader's refusals.
inline constexpr const char* kNotAMIDIFile = "Not a Standard MIDI File (no MThd header).";
inline constexpr const char* kSMPTETiming =
    "This MIDI file is timed in SMPTE frames, not in beats: it has no tempo map to take.";
inline constexpr const char* kNoTracks = "The MIDI file holds no track.";

// The MIDI file reader's warnings ("Track N …" counts tracks from 1).
inline constexpr const char* kFormat2 =
    "A format 2 file (independent patterns): read as if its tracks played together.";
inline constexpr const char* kEndsInChunkHeader = "The file ends inside a chunk header.";
inline constexpr const char* kCutShortStart = "The file is cut short: track ";
inline constexpr const char* kCutShortEnd = " is incomplete.";
inline constexpr const char* kTrack = "Track ";
inline constexpr const char* kInsideDelta = " breaks off inside a delta time.";
inline constexpr const char* kAfterDelta = " breaks off after a delta time.";
inline constexpr const char* kNoRunningStatus =
    " has a data byte without a status (running status unset).";
inline constexpr const char* kInsideChannelMessage = " breaks off inside a channel message.";
inline constexpr const char* kInsideSysEx = " breaks off inside a SysEx.";
inline constexpr const char* kInsideMeta = " breaks off inside a meta event.";
inline constexpr const char* kSystemMessageStart = " holds a system message (";
inline constexpr const char* kSystemMessageEnd =
    ") a file cannot: the rest of the track is skipped.";
inline constexpr const char* kNoEndOfTrack = " has no end-of-track event.";
inline constexpr const char* kAnnouncesStart = "The header announces ";
inline constexpr const char* kAnnouncesTrack = " track";
inline constexpr const char* kAnnouncesHolds = ", the file holds ";

// Texts of control events and of received traffic ("·" is U+00B7).
inline constexpr const char* kNoteOffPrefix = "Note off ";
inline constexpr const char* kPressurePrefix = "Pressure ";
inline constexpr const char* kPressureChannel = "Pressure \u00B7 ch ";
inline constexpr const char* kPitchBendChannel = "Pitch bend \u00B7 ch ";
inline constexpr const char* kChannelSuffix = " \u00B7 ch ";
inline constexpr const char* kMTC = "MTC";
inline constexpr const char* kSongPosition = "Song position";
inline constexpr const char* kClock = "Clock";
inline constexpr const char* kStart = "Start";
inline constexpr const char* kContinue = "Continue";
inline constexpr const char* kStop = "Stop";
inline constexpr const char* kActiveSensing = "Active sensing";
inline constexpr const char* kSystemStatus = "System {:02X}";

// Why a MIDI source is not listened to for control.
inline constexpr const char* kWhyAppsOwn = "the app's own";
inline constexpr const char* kWhyOff = "off in Settings \u203A MIDI";
inline constexpr const char* kWhySharesStart = "shares a device with ";
inline constexpr const char* kWhySharesDefault = "the show's MIDI out";

// This computer's MIDI control choices (user-defaults key and JSON members).
inline constexpr const char* kMIDIControlFromKey = "midiControlFrom";

// MIDI control and chord input: client and port names.
inline constexpr const char* kControlClient = "Pellion Control In";
inline constexpr const char* kControlPort = "Pellion Control";
inline constexpr const char* kChordsClient = "Pellion Chords In";
inline constexpr const char* kChordsPort = "Pellion Chords";
inline constexpr const char* kEverySourceStart = "Every source (";
inline constexpr const char* kEverySourceEnd = ")";
// A listened source whose id was last seen on another device: its stored
// choice matched only by name, so it is checked for echoes of our output.
inline constexpr const char* kSourceMovedStart = "MIDI control: \u201C";
inline constexpr const char* kSourceMovedEnd =
    "\u201D now comes from another device; its messages are checked for echoes of our own";

// The command hub's MIDI control log lines.
inline constexpr const char* kControlFailedStart = "MIDI control: ";
inline constexpr const char* kControlFailedEnd = " \u2014 the MIDI mappings do nothing";
inline constexpr const char* kListeningStart = "MIDI control: listening to ";
inline constexpr const char* kOneSource = "1 source";
inline constexpr const char* kSources = " sources";
inline constexpr const char* kStopped = "MIDI control: stopped (nothing mapped to MIDI)";

}  // namespace tavrin::texts::midi
