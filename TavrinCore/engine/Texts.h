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
