#pragma once

// Texts of the engine's show operations.
namespace tavrin::texts::engine {

inline constexpr const char* kPlayNextUndo = "Play Next";
// Log line of a song moved to play next: the moved entry, then the entry on stage.
inline constexpr const char* kPlayNextLog = "Play Next: '{}' after '{}'";

}  // namespace tavrin::texts::engine

namespace tavrin::texts::engine {

inline constexpr const char* kUntitledSong = "Untitled";
inline constexpr const char* kSyncSourceName = "Pellion Sync";
inline constexpr const char* kMIDIUnavailable = "MIDI unavailable: {} — MTC/MIDI Clock disabled";
inline constexpr const char* kMIDIInputUnavailable =
    "MIDI input unavailable: {} — MTC chase disabled";
// Why the two lines above appear while this build has no MIDI sequencer layer.
inline constexpr const char* kNoMIDISequencer = "no MIDI sequencer in this build";
inline constexpr const char* kReaderLine = "Reader: ";
inline constexpr const char* kNotATime = "'{}' is not a time (m:ss.mmm)";
inline constexpr const char* kNotABar = "'{}' is not a bar (17 or 17.3) or a time (1:23.5)";
inline constexpr const char* kStageMessageTo = "Stage message to {}: {}";
inline constexpr const char* kStageMessageCleared = "Stage message cleared";
inline constexpr const char* kEveryone = "everyone";

}  // namespace tavrin::texts::engine

namespace tavrin::texts::engine {

inline constexpr const char* kCountIn =
    "Count-in: {} beats at {} BPM, the song starts on sample {}";
inline constexpr const char* kArmed = "Armed: {}";
inline constexpr const char* kStopAtSongEnd = "stop at the song end ({})";
// A command the renderer's ring refused: the engine did not send it.
inline constexpr const char* kRingFull = "Transport busy: {} not sent";
inline constexpr const char* kNoStems = "No audio stems in {}";

}  // namespace tavrin::texts::engine

namespace tavrin::texts::engine {

inline constexpr const char* kDeviceInfoUnavailable = "Device info unavailable: {}";
inline constexpr const char* kIOBufferSet = "IO buffer set to {} frames";

}  // namespace tavrin::texts::engine

// Songs on stage: loading tracks, making a song current, writing and holding
// song edits.
namespace tavrin::texts::engine {

inline constexpr const char* kSongOfSetlist = "Song {} of {} \u2014 ";
inline constexpr const char* kTrackStep = "{}{} \u2014 track {} of {}";
inline constexpr const char* kConvertingStep =
    "{}Converting {} from {} to {} Hz \u2014 track {} of {}";
inline constexpr const char* kTrackCannotOpen = "Track '{}': cannot open {} ({})";
inline constexpr const char* kReferenceCorrected =
    "Note: {} is {} Hz / {} frames / {} ch; song file said {} / {} / {}. Using the file.";
inline constexpr const char* kRegionFileSilent =
    "Track '{}': cannot open {} for a region ({}) \u2014 that region is silent";
inline constexpr const char* kOtherTrackFileSilent =
    "Track '{}': cannot open {} for a region from another track ({}) \u2014 that region is "
    "silent";
inline constexpr const char* kTracksConverted =
    "Note: {} track(s) of '{}' at another rate were converted to {} Hz for streaming \u2014 "
    "export stems at the device rate for sample-exact playback";
// A track path that would lead out of its song folder is never opened.
inline constexpr const char* kOutsideFolder = "{} lies outside the song folder";
inline constexpr const char* kStartingAudio = "Starting the audio engine";
inline constexpr const char* kReloadingTitle = "Reloading \u201c{}\u201d";
inline constexpr const char* kOpeningTitle = "Opening \u201c{}\u201d";
inline constexpr const char* kLoadedTracks =
    "Loaded {} tracks from {}; device rate {} Hz, IO buffer {} frames, {} output channels{}";
inline constexpr const char* kLoadedFromSong = "song {}";
inline constexpr const char* kLoadedFromFolder = "folder {} (default song)";
inline constexpr const char* kFirstStreamOnly =
    " (of {}: only the device's first stream is reachable)";
inline constexpr const char* kNothingLoaded = "Nothing loaded";
inline constexpr const char* kSavedSong = "Saved song to {}";
inline constexpr const char* kAutosaved = "Autosaved '{}' to {}";
inline constexpr const char* kAutosaveFailed = "Autosave of '{}' failed: {}";
inline constexpr const char* kHeldUntilSave = "Unsaved edits of '{}' held until Save";

}  // namespace tavrin::texts::engine

// The show: setlist writes, setlist changes, opening, saving and reverting.
namespace tavrin::texts::engine {

inline constexpr const char* kNoSetlistFile = "No setlist file";
inline constexpr const char* kSetlistAutosaveFailed = "Setlist autosave failed: {}";
inline constexpr const char* kLayoutsNotWritten = "Layouts not written: {}";
inline constexpr const char* kAutosaveOff = "Autosave off: edits wait for File \u25b8 Save";
inline constexpr const char* kAutosaveOnFailed = "Autosave on: saving failed \u2014 {}";
inline constexpr const char* kAutosaveOnWritten = "Autosave on: every unsaved edit written";
inline constexpr const char* kNothingLeft = "nothing (no songs left)";
inline constexpr const char* kJumpTargetRemoved =
    "Jump target removed from the setlist: '{}' \u2014 the jump still lands, the song stops at "
    "its end, then {}";
inline constexpr const char* kCurrentPlaysOn =
    "Current song removed from the setlist: '{}' plays on to its end, then {}";
inline constexpr const char* kCurrentLeftSelected =
    "Current song removed from the setlist: '{}' \u2014 '{}' selected";
inline constexpr const char* kCurrentLeftNoSongs =
    "Current song removed from the setlist: '{}' \u2014 no songs left";
inline constexpr const char* kSetlistSongs = "Setlist '{}': {} songs";
inline constexpr const char* kSetlistSongs1 = "Setlist '{}': {} song";
inline constexpr const char* kSharedSongMoved =
    "Shared song '{}' moved: found at {} (it was at {})";
inline constexpr const char* kEntryDoesNotExist = "Setlist entry {} '{}': {} does not exist";
inline constexpr const char* kNoSetlistEntry = "No setlist entry {}";
// The first failure of a show save, and how many writes failed after it.
inline constexpr const char* kSaveFailedMore = "{} (and {} more)";
inline constexpr const char* kUnsavedEditsDropped = "unsaved edits dropped";
inline constexpr const char* kRevertedTo = "Reverted to {}: {}";
inline constexpr const char* kTheLastSave = "the last save";
inline constexpr const char* kTheShowAsOpened = "the show as it was opened";
inline constexpr const char* kReopened = "Reopened '{}' from disk";
inline constexpr const char* kLegacyCrossfade = "Crossfade of '{}': read as {} (it was in seconds)";
inline constexpr const char* kNone = "none";
inline constexpr const char* kNow = "Now: '{}'";
inline constexpr const char* kNowSetlistEntry = " (setlist #{})";
inline constexpr const char* kPluginLoadedDuringJump =
    "A plug-in of '{}' loaded during the jump: its track is realigned";

}  // namespace tavrin::texts::engine
