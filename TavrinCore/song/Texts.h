#pragma once

// Texts of the song document and the song file that reach the user.
namespace tavrin::texts::song {

// Newer files: "This song was saved with schema version 2; this build reads up to 1."
inline constexpr const char* kUnsupportedSchema =
    "This song was saved with schema version {}; this build reads up to {}.";
// "Could not read song.zuvoror: " followed by the reason.
inline constexpr const char* kCouldNotRead = "Could not read {}: {}";
inline constexpr const char* kNoStems = "No WAV/AIFF files in {}";

// Why a track is silent, and the label of a routing that follows its group.
inline constexpr const char* kSilentMuted = "muted";
inline constexpr const char* kSilentSolo = "solo";
inline constexpr const char* kInheritLabel = "inherit";

inline constexpr const char* kTrackNodeNeedsKey = "A track node needs a 'group' or a 'track' key";
inline constexpr const char* kRoutingKeys = "Invalid number of keys found, expected one.";
inline constexpr const char* kUnknownPartEnd = "unknown part end";
inline constexpr const char* kMarkerActionNeedsKey = "A marker action needs one key";
inline constexpr const char* kUnknownMidiKind =
    "Cannot initialize Kind from invalid String value {}";
inline constexpr const char* kUnknownChordSource =
    "Cannot initialize ChordSource from invalid String value {}";
// A hand-edited or damaged file could nest groups without end; the reader stops
// long before the stack does.
inline constexpr const char* kTreeTooDeep = "The track tree is nested deeper than {} levels";

// Audio files.
inline constexpr const char* kAudioOpenFailed = "Could not open the audio file {}: {}";
inline constexpr const char* kFolderListFailed = "Could not list the folder {}: {}";

// Chord sources (the player's choice of chord lane).
inline constexpr const char* kChordSourceAuto = "For my instrument, else the band's";
inline constexpr const char* kChordSourceMaster = "The band's chords";
inline constexpr const char* kChordSourceSecondary = "The chart written for one instrument";
inline constexpr const char* kChordSourceOff = "Off";

// Part-end tags and labels.
inline constexpr const char* kTagArrow = "\u2192 ";
inline constexpr const char* kTagStop = "\u25A0";
inline constexpr const char* kTagStopArrow = "\u25A0 \u2192 ";
inline constexpr const char* kTagNextSong = "next song";
inline constexpr const char* kTagUnknown = "?";

// MIDI messages.
inline constexpr const char* kMidiNoteOn = "note on";
inline constexpr const char* kMidiNoteOff = "note off";
inline constexpr const char* kMidiControlChange = "CC";
inline constexpr const char* kMidiProgramChange = "program change";
inline constexpr const char* kMidiLabelNoteOn = "note on {} vel {} ch {}";
inline constexpr const char* kMidiLabelNoteOff = "note off {} ch {}";
inline constexpr const char* kMidiLabelControlChange = "CC {} = {} ch {}";
inline constexpr const char* kMidiLabelProgram = "program {} ch {}";

// Default lanes.
inline constexpr const char* kChordsLaneName = "Chords";
inline constexpr const char* kLyricsLaneName = "Lyrics";

}  // namespace tavrin::texts::song
