#pragma once

// Texts of the rig server: names, action texts and log lines.
namespace tavrin::texts::rig {

inline constexpr const char* kDefaultSatelliteName = "satellite";
inline constexpr const char* kActionFrom = "{} from {}";
inline constexpr const char* kActionRefusedNoProof = "{} from {} refused (no passphrase proof)";

// Log lines of the rig (the engine log shows them).
inline constexpr const char* kEncodeFailed =
    "Rig: the {} could not be encoded ({}); satellites keep the previous one";
inline constexpr const char* kMarksRefused = "Rig: marks upload from {} refused: {}";
inline constexpr const char* kMarksOtherPlayer = "the marks belong to another player";
inline constexpr const char* kMarksOtherLane = "the marks belong to another lane";
inline constexpr const char* kMarksUnknownSender = "the sender has not joined";
inline constexpr const char* kNonceFailed =
    "Rig: the secure random source failed; {} was not welcomed";
inline constexpr const char* kSatelliteRefused =
    "Rig: {} refused: the rig serves at most {} satellites";

// The aggregate device: "The aggregate device could not be made (CoreAudio
// <status>)" with this system's words and status (-1: unknown).
inline constexpr const char* kAggregateUnavailable =
    "The aggregate device could not be made (audio -1)";

}  // namespace tavrin::texts::rig

// Resolving a show's rig on this computer: report lines (after "<label>: "),
// missing sentences and the notice. "Mac" reads "this computer" here.
namespace tavrin::texts::rigResolution {

inline constexpr const char* kClick = "{}: click → out {}";
inline constexpr const char* kGuideWithClick = "{}: spoken guide → with the click";
inline constexpr const char* kGuideOut = "{}: spoken guide → out {}";
inline constexpr const char* kMaster = "{}: master {}";
inline constexpr const char* kMasterFlat = "every pair at 0 dB";
inline constexpr const char* kMasterItem = "out {}–{} {:+.1f} dB";
inline constexpr const char* kMasterJoin = " · ";
inline constexpr const char* kPortNone = "{}: {} {}";
inline constexpr const char* kPortFound = "{}: {} {}";
inline constexpr const char* kPortByName = "{}: {} {} (found by its name)";
inline constexpr const char* kPortMissingLine = "{}: {} {} not found — {}";
inline constexpr const char* kPortMissing = "The {} “{}” is not on this computer — {}.";
inline constexpr const char* kPortShownID = "id {}";
inline constexpr const char* kSyncRole = "MIDI sync destination";
inline constexpr const char* kSyncNone = "virtual source only";
inline constexpr const char* kSyncConsequence = "MTC and MIDI Clock go to {}'s virtual source only";
inline constexpr const char* kActionsRole = "MIDI actions output";
inline constexpr const char* kActionsNone = "with the sync destination";
inline constexpr const char* kActionsConsequence =
    "the MIDI actions are not sent until it is connected";
inline constexpr const char* kMTCRole = "MTC source";
inline constexpr const char* kMTCNone = "none";
inline constexpr const char* kMTCConsequence = "no MTC is followed";
inline constexpr const char* kRigLink = "{}: rig link {}";
inline constexpr const char* kRigLinkName = "“{}”";
inline constexpr const char* kRigLinkPort = "UDP {}";
inline constexpr const char* kRigLinkRemoteOn = "remote control on";
inline constexpr const char* kRigLinkRemoteOff = "remote control off";
inline constexpr const char* kQuantize = "{}: quantize {}";
inline constexpr const char* kNoticeHead =
    "The show “{}” was set up with things this computer does not have:";
inline constexpr const char* kNoticeBullet = "• ";
inline constexpr const char* kNoticeTail =
    "The setlist keeps its settings; Settings… changes them.";

}  // namespace tavrin::texts::rigResolution

// The launch: theme titles, the report line of each launch step, notices.
namespace tavrin::texts::launch {

inline constexpr const char* kThemeDark = "Dark stage";
inline constexpr const char* kThemeLight = "Light";
inline constexpr const char* kThemeSystem = "Follow the system";

inline constexpr const char* kTheme = "Theme: {}";
inline constexpr const char* kQuantize = "Quantize: {}";
inline constexpr const char* kOutputDefault = "Output device: system default";
inline constexpr const char* kOutputPinned = "Output device: {} (pinned)";
inline constexpr const char* kOutputMissing =
    "Output device: {} not connected — pinned; the default plays until it returns";
inline constexpr const char* kOutputNotice =
    "The output device “{}” is not connected — the system default output plays until it is.";
inline constexpr const char* kIOBuffer = "IO buffer: {} frames";
inline constexpr const char* kMaster = "Master: {}";
inline constexpr const char* kClick = "Click → out {}";
inline constexpr const char* kSyncTo = "MIDI sync to: {}";
inline constexpr const char* kSyncToNone = "virtual source only";
inline constexpr const char* kSyncToMissing = "not found (id {}) — virtual source only";
inline constexpr const char* kActionsTo = "MIDI actions to: {}";
inline constexpr const char* kActionsMissing =
    "not found (id {}) — the MIDI actions are not sent until it is connected";
inline constexpr const char* kSyncFrom = "MIDI sync from: {}";
inline constexpr const char* kSyncFromNone = "none";
inline constexpr const char* kNotFound = "not found (id {})";
inline constexpr const char* kChordsFrom = "Chords from: {}";
inline constexpr const char* kKeyboardOff = "Keyboard sound: off";
inline constexpr const char* kKeyboardOn = "Keyboard sound: electric piano → out {}, {:+.1f} dB";
inline constexpr const char* kGuideWithClick = "Spoken guide: with the click, {:+.1f} dB";
inline constexpr const char* kGuideOut = "Spoken guide: out {}, {:+.1f} dB";
inline constexpr const char* kStartEmpty = "At launch: start empty (Settings › General)";
inline constexpr const char* kSetlist = "Setlist: {}";
inline constexpr const char* kRigFromSetlist =
    "Rig: the setlist's own (this computer's preferences stay the default for a setlist without "
    "one)";
inline constexpr const char* kRigMissing = "Rig: {}";
inline constexpr const char* kRigLink = "Rig link: {} on UDP {} (remote control {}, passphrase {})";
inline constexpr const char* kOn = "on";
inline constexpr const char* kOff = "off";
inline constexpr const char* kPassphraseSet = "set";
inline constexpr const char* kPassphraseNone = "none";
// A show that asks for another port than this computer's: the link runs there
// while the show is open; the stored port stays.
inline constexpr const char* kRigLinkShowPort =
    "Rig link: the show's port {} while it is open (this computer keeps {})";
// A show that asks to open remote control: only this computer's user opens it.
inline constexpr const char* kRigLinkShowRemoteRefused =
    "Rig link: the show asks for remote control; it stays off until it is turned on here";
inline constexpr const char* kLoaded = "Loaded {}";
inline constexpr const char* kLoadFailed = "Load: {}";

inline constexpr const char* kAudioInterfaceMissing = "Audio interface not connected";
inline constexpr const char* kShowIncomplete = "Not everything of this show is here";
inline constexpr const char* kStemFolderName = "Music/{} Stems";

}  // namespace tavrin::texts::launch
