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

// Sync and chase.
namespace tavrin::texts::engine {

// What a full command ring kept the chase from sending.
inline constexpr const char* kChase = "chase";
inline constexpr const char* kChaseLocate =
    "Chase: locate → song frame {} on sample {} ({}, in {:.1f} ms)";
inline constexpr const char* kChaseCorrect =
    "Chase: drift correction → song frame {} on sample {} (error {:.2f} ms, master {:+.1f} ppm)";
inline constexpr const char* kChaseStop = "Chase: stop ({})";
// The chase state of an engine without a sync input.
inline constexpr const char* kNoChase = "-";

}  // namespace tavrin::texts::engine

// Sound check.
namespace tavrin::texts::engine {

inline constexpr const char* kSoundCheckNotWhilePlaying = "Sound check: not while playing";
// The number of steps, then "s" unless there is exactly one.
inline constexpr const char* kSoundCheckOutputs = "Sound check: {} output{}";
inline constexpr const char* kSoundCheckPrefix = "Sound check: ";
// The step's line (name — outputs), then the graph's channels.
inline constexpr const char* kSoundCheckUnreachable =
    "Sound check: {} — not on this interface ({} outputs)";
inline constexpr const char* kSoundCheckNotSpoken = " (not spoken)";
inline constexpr const char* kSoundCheckDone = "Sound check done";
inline constexpr const char* kSoundCheckStopped = "Sound check stopped";

}  // namespace tavrin::texts::engine

// Armed events, fired events, stops, loops and entry selection.
namespace tavrin::texts::engine {

inline constexpr const char* kMarkerFired = "Marker: {} fired on sample {}";
inline constexpr const char* kPartEndFired = "Part end: {} fired on sample {}";
inline constexpr const char* kVampLooped = "Vamp: looped {} (loop {}, {} in all) on sample {}";
inline constexpr const char* kMarkerStopped = "Marker: stopped at {}";
inline constexpr const char* kMarkerLocating = "Marker: locating to bar {}{}, stopped";
inline constexpr const char* kPartEndPrefix = "Part end: ";
inline constexpr const char* kPartEndPlayPressed =
    "Part end: Play was pressed at the stop — staying in this song";
inline constexpr const char* kPartEndLocating = "Part end: locating to '{}', stopped";
inline constexpr const char* kSongEndStopped = "Song end: stopped at {}";
inline constexpr const char* kSongEndPlayPressed =
    "Song end: Play was pressed at the stop — staying in this song";
inline constexpr const char* kSongEndParked = "Song end: parked at the song's top";
inline constexpr const char* kSongEndLocating = "Song end: locating to '{}', stopped";
inline constexpr const char* kCannotGoToEntry = "Cannot go to setlist entry {}: {}";

// Labels of armed events.
inline constexpr const char* kLabelLoop = "loop {}{} at {}";
inline constexpr const char* kLabelTheRepeat = "the repeat";
inline constexpr const char* kLabelPlayOf = " (play {} of {})";
inline constexpr const char* kLabelCountInInto = "count-in into '{}' at the song end ({})";
inline constexpr const char* kLabelStopThen = "stop at the song end, then '{}' ({})";
inline constexpr const char* kLabelCrossfadeInto =
    "crossfade into '{}' from {} to the song end ({})";
inline constexpr const char* kLabelGaplessInto = "gapless into '{}' at the song end ({})";
inline constexpr const char* kLabelAction = "action {} at {}";
inline constexpr const char* kLabelPartEnd = "end of {} ({})";
inline constexpr const char* kLabelPartEndTo = "end of {} to '{}' ({})";
inline constexpr const char* kLabelPartEndStop = "stop at the end of {} ({})";
inline constexpr const char* kLabelPartEndInto = "end of {} into '{}' ({})";
inline constexpr const char* kLabelPartEndStopThen = "stop at the end of {}{} ({})";
inline constexpr const char* kLabelThen = ", then '{}'";
inline constexpr const char* kLabelCycle = "cycle back at {}";
inline constexpr const char* kUnknown = "?";

// Vamp, repeat and cycle.
inline constexpr const char* kVampOff = "Vamp off";
inline constexpr const char* kVampOnePlay = "Vamp ×{}: one play, no loop";
inline constexpr const char* kVampOn = "Vamp on: '{}' {}";
inline constexpr const char* kRepeatNeverEndless =
    "Repeat: a repeat plays a number of times, never ∞";
inline constexpr const char* kLoopCount = "{}: {} (play {})";
inline constexpr const char* kRepeatOnePlay = "Repeat ×{}: one play, no repeat";
inline constexpr const char* kRepeatOn = "Repeat on: bars {} – {} {}×";
inline constexpr const char* kLoopDone = "{} done: {} plays";
inline constexpr const char* kLoopLeft = "{} left after {} of {} plays";
inline constexpr const char* kVamp = "Vamp";
inline constexpr const char* kRepeat = "Repeat";
inline constexpr const char* kEndless = "∞";

}  // namespace tavrin::texts::engine

// Jumps.
namespace tavrin::texts::engine {

inline constexpr const char* kJumpCancelled = "Jump cancelled";

}  // namespace tavrin::texts::engine

namespace tavrin::texts::engine {

inline constexpr const char* kNoSongFolder = "The song folder {} is missing";

}  // namespace tavrin::texts::engine

// Marker actions carried out by the engine.
namespace tavrin::texts::engine {

inline constexpr const char* kMarkerPrefix = "Marker: ";
inline constexpr const char* kDisplaySwitch = "Display: {} → {}";
inline constexpr const char* kDisplayChart = "Chords chart";
inline constexpr const char* kDisplayLyrics = "Lyrics prompter";
inline constexpr const char* kDisplayChordsLyrics = "Chords + lyrics";
inline constexpr const char* kDisplayScore = "Score";
inline constexpr const char* kDisplayGiant = "Giant readout";
inline constexpr const char* kDisplayRemote = "Remote control";
inline constexpr const char* kDisplayAsUsual = "as usual";

}  // namespace tavrin::texts::engine

namespace tavrin::texts::engine {

inline constexpr const char* kVampMoved = "Vamp moved to '{}'";

}  // namespace tavrin::texts::engine

namespace tavrin::texts::engine {

inline constexpr const char* kJumpKept = "Jump kept: its line had passed — on the next one";
inline constexpr const char* kCancelTooLate =
    "Cancel Jump: too late — the jump had already happened";

}  // namespace tavrin::texts::engine

// The live crossfade switch.
namespace tavrin::texts::engine {

inline constexpr const char* kLiveXUndo = "Live X";
inline constexpr const char* kLiveXOn = "Live X on: launches crossfade over {} bar{}";
inline constexpr const char* kLiveXOff = "Live X off: launches cut";
inline constexpr const char* kPluralS = "s";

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

// The crossfade fader.
namespace tavrin::texts::engine {

inline constexpr const char* kFaderHolds = "Crossfade fader holds the X into ";
inline constexpr const char* kFaderLaunches = "Crossfade fader launches {} on the next line";
inline constexpr const char* kFaderNextSong = "the next song";
inline constexpr const char* kFaderParked = "Crossfade fader parked — {:.1f} s after the crossfade";
inline constexpr const char* kFaderLetGo = "Crossfade fader let go: the X finishes on its own";

}  // namespace tavrin::texts::engine

// Device, graph, configuration and poll.
namespace tavrin::texts::engine {

inline constexpr const char* kOutputDeviceNotFound =
    "Output device {} not found — using the system default";
inline constexpr const char* kReloadFailed = "Reload on {} failed: {}";
inline constexpr const char* kPinnedDeviceGone =
    "Pinned output device {} disappeared; playing through the system default until it returns";
inline constexpr const char* kPinnedDeviceBack = "Pinned output device is back — switching to it";
inline constexpr const char* kRestartFailedAfterChange =
    "Engine restart failed after configuration change: {}";
inline constexpr const char* kRestartFailed = "Engine restart failed: {}";
inline constexpr const char* kConfigurationChanged =
    "Engine configuration changed (device rate {} Hz, IO buffer {} frames). Transport stopped at "
    "{}.";
// Why the graph could not start on the chosen output.
inline constexpr const char* kNoOutputDevice = "output device {} is not available";
inline constexpr const char* kOutputUnreadable = "the output device cannot be read ({})";
inline constexpr const char* kOutputStartFailed = "the output device did not start ({})";
inline constexpr const char* kLTCChase = "LTC chase: {}";
inline constexpr const char* kLTCChaseWaiting = "LTC chase: {} — chase stays waiting";
inline constexpr const char* kLTCChaseInput = "LTC chase: input {} ({} inputs at {} Hz), input {}";
inline constexpr const char* kSetClockReset = "Set clock reset: the next play starts the set";
inline constexpr const char* kMetronomeTrack = "Metronome";
inline constexpr const char* kLTCTrack = "LTC";

}  // namespace tavrin::texts::engine

// Mix, rig clock, panic, remote actions, tap tempo, setlist undo, diagnostics.
namespace tavrin::texts::engine {

inline constexpr const char* kStopAll = "Stop all";
inline constexpr const char* kMIDIPanic = "MIDI panic";
// A MIDI panic asked for while no MIDI output exists: said, not counted.
inline constexpr const char* kMIDIPanicNotSent = "MIDI panic: no MIDI output, nothing sent";
inline constexpr const char* kNoSong = "No song";
inline constexpr const char* kTapRefusedAudio =
    "The song has audio — its tempo is the recording's (Tap Tempo sets a click-only song)";
inline constexpr const char* kTapRefusedMap = "The tempo map could not take it";
inline constexpr const char* kTapRefusedCountIn =
    "Not during the count-in — tap before Play, or while the song plays";
inline constexpr const char* kUndo = "Undo ";
inline constexpr const char* kRedo = "Redo ";
inline constexpr const char* kFolderTaken =
    "“{}” is already there — a new {} makes a new folder: choose another name";
inline constexpr const char* kSeekStressHeader =
    "Seek stress: {} seeks over bars {}…{}, seed {}, launch {}, land {}";
inline constexpr const char* kSeekStressLine =
    "#{:02d} seek→bar {}  delta={} frames  null peak={:.1f} dB  trigger→fire={} frames  "
    "fired@{}{}  pos={}";
inline constexpr const char* kSeekStressAsked = " (asked {})";
inline constexpr const char* kNotAvailable = "n/a";
inline constexpr const char* kSeekStressDone =
    "Seek stress done: worst delta {} frames, worst null peak {:.1f} dB";
inline constexpr const char* kPlayLatency =
    "Play: fired on sample {}, {} frames ({:.2f} ms) after the trigger; first audio {:+d} frames "
    "from the fire sample (IO buffer {})";

}  // namespace tavrin::texts::engine

// New documents, setlist files, adding and repointing entries.
namespace tavrin::texts::engine {

inline constexpr const char* kKindSetlist = "setlist";
inline constexpr const char* kKindSong = "song";
inline constexpr const char* kFallbackShowName = "show";
inline constexpr const char* kFallbackSongFolder = "Song";
inline constexpr const char* kSetlistExtension = ".zararureze";
inline constexpr const char* kShowLayoutName = "Show";
inline constexpr const char* kNewSetlist = "New setlist: {}";
inline constexpr const char* kNewSetlistWith = "New setlist: {}, with '{}'";
inline constexpr const char* kNewSong = "New song '{}': {}";
inline constexpr const char* kNoSetlistOpen = "No setlist is open";
inline constexpr const char* kNewSongUndo = "New Song";
inline constexpr const char* kAddedAs = "Setlist: '{}' added as #{}";
inline constexpr const char* kNoSongFolders = "No song folders in {}";
inline constexpr const char* kNoSetlist = "No setlist";
inline constexpr const char* kSavedSetlist = "Saved setlist to {}";
inline constexpr const char* kSongAdded = "Setlist: '{}' added";
inline constexpr const char* kSharedFromSuffix = " (shared from {})";
inline constexpr const char* kEntryNow = "Setlist: '{}' now {}";
inline constexpr const char* kSharedFrom = "shared from {}";
inline constexpr const char* kInTheShow = "in the show ({})";

}  // namespace tavrin::texts::engine
