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
// The vendor of the built-in effects named by songs.
inline constexpr const char* kBuiltInVendor = "Apple";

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

// The lyrics search.
inline constexpr const char* kLRCLibUserAgent =
    "Pellion/0.1 (a live-performance rig; lyrics lookup)";
inline constexpr const char* kLRCLibHttp = "LRCLIB answered with HTTP {}.";
inline constexpr const char* kLRCLibEmptyTitle = "Type a title to search for.";
inline constexpr const char* kLRCLibUnreadable = "LRCLIB's answer could not be read.";

// Lane text: the typed form of regions, parts, markers and their actions.
inline constexpr const char* kLaneErrorDescription = "Line {}: {}";
inline constexpr const char* kExpectedPosition =
    "expected a position like 5, 5.3 or 5.3.480 at the start of '{}'";
inline constexpr const char* kEndBeforeStart = "the end lies before the start";
inline constexpr const char* kPartNeedsName = "a part needs a name";
inline constexpr const char* kExpectedAction =
    "expected an action (stop, stop goto bar N, goto bar N, goto part NAME, goto song N, next "
    "song, vamp NAME [xN], vamp off, repeat bar A - B xN, midi \u2026, osc \u2026)";
inline constexpr const char* kUnknownAction =
    "unknown action '{}' (stop, stop goto bar N, goto bar N, goto part NAME, goto song N, next "
    "song, vamp NAME [xN], vamp off, repeat bar A - B xN, midi \u2026, osc \u2026, display PLAYER "
    "DISPLAY)";
inline constexpr const char* kStopForm =
    "stop, or stop goto bar N (stop here and locate to bar N, or N.B for a beat)";
inline constexpr const char* kGotoWhat = "goto what? bar N, part NAME or song N";
inline constexpr const char* kExpectedBar = "expected a bar number (N or N.B)";
inline constexpr const char* kExpectedSong = "expected a song number (1-based)";
inline constexpr const char* kExpectedPartName = "expected a part name";
inline constexpr const char* kNoPartNamed = "no part named '{}'";
inline constexpr const char* kVampCount = "a count is x2, x3, \u2026 (plays in total) or x\u221e";
inline constexpr const char* kRepeatCount =
    "a count is x2, x3, \u2026 (plays in total; x1 = no repeat)";
inline constexpr const char* kRepeatEndless =
    "a repeat plays a number of times (x2, x3, \u2026; x1 = no repeat) \u2014 \u221e is a vamp's";
inline constexpr const char* kRepeatForm =
    "repeat bar A - B xN (bars A through B \u2014 whole bars \u2014, N plays in total)";
inline constexpr const char* kRangeBackwards = "the range ends before it starts";
inline constexpr const char* kMidiForm =
    "midi pc CH PROGRAM \u00b7 midi cc CH NUMBER VALUE \u00b7 midi note CH NOTE VELOCITY \u00b7 "
    "midi noteoff CH NOTE \u2014 each may end with: on PORT NAME";
inline constexpr const char* kExpectedMidiNumber = "expected {} ({}\u2013{})";
inline constexpr const char* kMidiPort =
    "after the numbers: on PORT NAME (the MIDI output this one goes to)";
inline constexpr const char* kOscForm = "osc HOST:PORT /address [arguments\u2026]";
inline constexpr const char* kOscHostPort = "expected HOST:PORT, e.g. 192.168.1.20:8000";
inline constexpr const char* kOscAddress = "an OSC address starts with '/'";
inline constexpr const char* kDisplayForm =
    "display PLAYER chart|lyrics|chords+lyrics|score|giant|usual (PLAYER: a player's name, or "
    "all)";
inline constexpr const char* kMidiChannel = "a channel";
inline constexpr const char* kMidiProgram = "a program number";
inline constexpr const char* kMidiController = "a controller number";
inline constexpr const char* kMidiValue = "a value";
inline constexpr const char* kMidiNote = "a note number";
inline constexpr const char* kMidiVelocity = "a velocity";
inline constexpr const char* kOscLabelArrow = " \u2192 ";

// Score alignment text.
inline constexpr const char* kAlignmentShape =
    "expected 'start POSITION' or 'measure NUMBER at POSITION'";
inline constexpr const char* kAlignmentAt = "expected a position after 'at'";
inline constexpr const char* kAlignmentStart = "expected a position after 'start'";
inline constexpr const char* kNoMeasureNumbered = "no measure numbered '{}' in the file";

// Loop counts and the readout of a running loop.
inline constexpr const char* kLoopTimes = "\u00d7";
inline constexpr const char* kLoopEndless = "\u221e";
inline constexpr const char* kLoopWrittenTimes = "x";
inline constexpr const char* kLoopInf = "inf";
inline constexpr const char* kLoopRepeat = "REPEAT";
inline constexpr const char* kLoopVamp = "VAMP";
inline constexpr const char* kLoopOf = " of ";

// What tick-placed lanes keep when the tempo map is replaced.
inline constexpr const char* kLanesKeepBars = "Keep their bars";
inline constexpr const char* kLanesKeepTimes = "Keep their times";

}  // namespace tavrin::texts::song

// Short texts that describe a song's warp to the user.
namespace tavrin::texts::warp {

// The minus sign of signed semitones and cents (not the hyphen).
inline constexpr const char* kMinus = "\u2212";
inline constexpr const char* kCent = "\u00a2";
// "×1.05": a ratio without a recorded tempo.
inline constexpr const char* kRatioFormat = "\u00d7{:.2f}";
// Appended to the tempo part of a warp with tempo returns.
inline constexpr const char* kReturnMark = " \u21a9";
// Between the recorded and the played tempo or key, and before a return's tempo.
inline constexpr const char* kArrow = " \u2192 ";
inline constexpr const char* kReturnArrow = " \u21a9 ";
inline constexpr const char* kSeparator = " \u00b7 ";

}  // namespace tavrin::texts::warp
