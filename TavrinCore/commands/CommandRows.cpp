#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/commands/CommandTable.h"
#include "TavrinCore/commands/Texts.h"
#include "TavrinCore/platform/AppName.h"

namespace tavrin {

namespace {

using Cat = CommandCategory;

// One row of the command table as written below. Texts are the row's own;
// "{show}", "{stage}", "{screens}" and "{app}" stand for the interface's
// words. A row whose id starts with "@" stands for a family of rows made by a
// loop at that place.
struct Row {
  const char* id;
  const char* title = "";
  Cat category = Cat::app;
  const char* key = "";  // key notation: modifiers Ctrl, Opt, Shift, Cmd, then the key
  const char* menu =
      "";  // "menu section order" or "menu section order|sub ▸ path|subsection outer"
  const char* menuTitle = "";
  const char* menuOnTitle = "";
  const char* contexts = "";   // context targets, space-separated
  const char* argument = "";   // argument kind
  const char* available = "";  // rule names
  const char* on = "";
  const char* argumentRule = "";
  const char* flags = "";  // "radio", "editing"
  const char* responderSelector = "";
  const char* standardSelector = "";
  const char* symbol = "";
  const char* remote = "";
};

// clang-format off
const Row kRows[] = {
    {"transport.toggle-play", "Play / Stop", Cat::transport, "Space", "transport 0 0", "", "", "", "", "hasSong", "", "", "", "", "", "", "toggle"},
    {"transport.play", "Play", Cat::transport, "", "transport 0 1", "", "", "", "", "songStopped", "", "", "", "", "", "", "play"},
    {"transport.stop", "Stop", Cat::transport, "", "transport 0 2", "", "", "", "", "isPlaying", "", "", "", "", "", "", "stop"},
    {"transport.play-from-selection", "Play from Selection", Cat::transport, "Shift+Space", "transport 0 3", "", "", "", "", "hasEditorSelection", "", "", "", "", "", "", ""},
    {"transport.panic", "Stop All", Cat::transport, "Cmd+\".\"", "transport 0 4", "", "", "", "", "always", "", "", "editing", "", "", "", "panic"},
    {"transport.midi-panic", "MIDI Panic", Cat::transport, "Opt+Cmd+\".\"", "transport 0 5", "", "", "", "", "always", "", "", "editing", "", "", "", "midiPanic"},
    {"transport.top", "Go to Beginning", Cat::transport, "Return", "transport 0 6", "", "", "", "", "hasSong", "", "", "", "", "", "", "top"},
    {"transport.go-to-position", "Go to Position…", Cat::transport, "\"/\"", "transport 0 7", "", "", "lcdCell", "", "hasSong", "", "", "", "", "", "", ""},
    {"transport.cancel-jump", "Cancel Jump", Cat::transport, "Escape", "transport 0 8", "", "", "", "", "jumpOrDragPending", "", "", "", "", "", "", "cancelJump"},
    {"transport.tap-tempo", "Tap Tempo", Cat::transport, "Opt+t", "transport 0 9", "", "", "", "", "hasSong", "", "", "", "", "", "", ""},
    {"transport.back-to-song-tempo", "Back to Song Tempo Now", Cat::transport, "", "transport 0 10", "", "", "", "", "tempoReturnReady", "tempoReturnRamping", "", "", "", "", "", ""},
    {"transport.tempo-up", "Nudge Tempo Up", Cat::transport, "", "transport 0 11", "", "", "", "", "isPlaying", "", "", "", "", "", "", ""},
    {"transport.tempo-down", "Nudge Tempo Down", Cat::transport, "", "transport 0 12", "", "", "", "", "isPlaying", "", "", "", "", "", "", ""},
    {"transport.tempo-up-fine", "Nudge Tempo Up a Little", Cat::transport, "", "", "", "", "", "", "isPlaying", "", "", "", "", "", "", ""},
    {"transport.tempo-down-fine", "Nudge Tempo Down a Little", Cat::transport, "", "", "", "", "", "", "isPlaying", "", "", "", "", "", "", ""},
    {"transport.tempo-nudge", "Nudge Tempo", Cat::transport, "", "", "", "", "", "double", "isPlaying", "", "", "", "", "", "", ""},
    {"transport.tempo-nudge-cancel", "Back to Tempo Before Nudge", Cat::transport, "", "", "", "", "", "", "isPlaying", "", "", "", "", "", "", ""},
    {"transport.key-up", "Key Up", Cat::transport, "", "transport 0 13", "", "", "", "", "isPlaying", "", "", "", "", "", "", ""},
    {"transport.key-down", "Key Down", Cat::transport, "", "transport 0 14", "", "", "", "", "isPlaying", "", "", "", "", "", "", ""},
    {"transport.key-change-cancel", "Back to Key Before Change", Cat::transport, "", "", "", "", "", "", "isPlaying", "", "", "", "", "", "", ""},
    {"transport.tempo-fader", "Tempo Fader", Cat::transport, "", "", "", "", "", "double", "hasSong", "", "", "", "", "", "", ""},
    {"transport.go-to-bar", "Go to Bar", Cat::transport, "", "", "", "", "lcdCell", "int", "hasSong", "", "", "", "", "", "", "goToBar"},
    {"setlist.previous", "Previous Song", Cat::setlist, "PageUp", "transport 1 0|Song|0 0", "", "", "", "", "hasSetlist", "", "", "", "", "", "", "previousSong"},
    {"setlist.next", "Next Song", Cat::setlist, "PageDown", "transport 1 1|Song|0 0", "", "", "", "", "hasSetlist", "", "", "", "", "", "", "nextSong"},
    {"setlist.select", "Go to Song", Cat::setlist, "", "setlist 0 0", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "", "", "", "", "", "selectSong"},
    {"setlist.select-part", "Go to Part of Song", Cat::setlist, "", "", "", "", "setlistBlock setlistRow", "uuidInt", "hasSetlist", "", "", "", "", "", "", ""},
    {"setlist.at-end-stay", "Stop", Cat::setlist, "", "", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "", "radio", "", "", "", ""},
    {"setlist.at-end-stop", "Stop and Go to Next Song", Cat::setlist, "", "setlist 3 0", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "", "radio", "", "", "", ""},
    {"setlist.at-end-song", "Stop and Go to Song", Cat::setlist, "", "", "", "", "setlistBlock setlistRow", "uuidString", "hasSetlist", "", "", "radio", "", "", "", ""},
    {"setlist.at-end-continue", "Continue into Next", Cat::setlist, "", "", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "", "radio", "", "", "", ""},
    {"setlist.at-end-continue-to", "Continue to Song", Cat::setlist, "", "", "", "", "setlistBlock setlistRow", "uuidString", "hasSetlist", "", "", "radio", "", "", "", ""},
    {"setlist.at-end-keep", "Keep Playing", Cat::setlist, "", "", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "", "radio", "", "", "", ""},
    {"setlist.crossfade", "Crossfade", Cat::setlist, "", "setlist 3 1", "", "", "setlistBlock setlistRow", "uuidString", "hasSetlist", "", "", "radio", "", "", "", ""},
    {"setlist.match-tempo", "Match Tempo", Cat::setlist, "", "setlist 3 2", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "setlistMenuMatchTempo", "setlistEntryTargetOrArgument", "", "", "", "", ""},
    {"setlist.match-key", "Match Key", Cat::setlist, "", "setlist 3 4", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "setlistMenuMatchKey", "setlistEntryTargetOrArgument", "", "", "", "", ""},
    {"setlist.next-key-up", "Next Song Key Up", Cat::setlist, "", "", "", "", "", "int", "hasSetlist", "", "", "", "", "", "", ""},
    {"setlist.next-key-down", "Next Song Key Down", Cat::setlist, "", "", "", "", "", "int", "hasSetlist", "", "", "", "", "", "", ""},
    {"setlist.next-key-reset", "Next Song in Its Own Key", Cat::setlist, "", "", "", "", "", "int", "hasSetlist", "", "", "", "", "", "", ""},
    {"setlist.back-to-song-tempo", "Back to Song Tempo", Cat::setlist, "", "setlist 3 3", "", "", "setlistBlock setlistRow", "uuidString", "hasSetlist", "", "", "radio", "", "", "", ""},
    {"setlist.show-settings", "Show Settings…", Cat::setlist, "Opt+Cmd+\",\"", "setlist 4 0", "", "", "", "", "hasSetlist", "", "", "editing", "", "", "", ""},
    {"setlist.rename", "Rename Song Title…", Cat::setlist, "", "", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "", "", "", "", "", ""},
    {"setlist.new-song", "New Song After This…", Cat::setlist, "", "setlist 1 2", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "setlistEntryTargetOrArgument", "", "", "", "", ""},
    {"setlist.remove", "Remove from Setlist", Cat::setlist, "", "setlist 2 2", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "setlistEntryTargetOrArgument", "", "", "", "", ""},
    {"setlist.move-up", "Move Song Earlier", Cat::setlist, "", "setlist 2 0", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "setlistEntryTargetOrArgument", "", "", "", "", ""},
    {"setlist.move-down", "Move Song Later", Cat::setlist, "", "setlist 2 1", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "setlistEntryTargetOrArgument", "", "", "", "", ""},
    {"setlist.add-from-library", "Add from Library…", Cat::setlist, "", "file 3 2", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "", "", "", "", "", ""},
    {"setlist.make-copy", "Make a Copy in This Show", Cat::setlist, "", "", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "", "", "", "", "", ""},
    {"setlist.share-from-library", "Share from Library", Cat::setlist, "", "", "", "", "setlistBlock setlistRow", "uuidString", "hasSetlist", "", "", "", "", "", "", ""},
    {"setlist.locate-song", "Locate Song…", Cat::setlist, "", "", "", "", "setlistBlock setlistRow", "int", "hasSetlist", "", "", "", "", "", "", ""},
    {"setlist.play-next", "Play Next", Cat::setlist, "", "", "", "", "", "int", "hasSetlist", "", "", "", "", "", "", ""},
    {"library.play-next", "Play Next from Library", Cat::setlist, "", "", "", "", "", "uuid", "hasSetlist", "", "", "", "", "", "", ""},
    {"library.add-to-setlist", "Add to Setlist", Cat::setlist, "", "", "", "", "libraryRow", "uuid", "hasSetlist", "", "libraryTargetInShow", "", "", "", "", ""},
    {"library.show-in-finder", "Show in File Manager", Cat::setlist, "", "", "", "", "libraryRow", "uuid", "always", "", "", "", "", "", "", ""},
    {"library.add-folder", "Add Song Folder to Library…", Cat::setlist, "", "", "", "", "", "", "always", "", "", "", "", "", "", ""},
    {"library.locate", "Locate…", Cat::setlist, "", "", "", "", "libraryRow", "uuid", "always", "", "", "", "", "", "", ""},
    {"library.remove", "Remove from Library", Cat::setlist, "", "", "", "", "libraryRow", "uuid", "always", "", "libraryTarget", "", "", "", "", ""},
    {"player.add", "Add Player", Cat::setlist, "", "band 1 0", "", "", "playerRow", "", "hasSetlist", "", "", "", "", "", "", ""},
    {"player.add-screen", "Add Screen", Cat::setlist, "", "band 1 1", "", "", "playerRow", "", "hasSetlist", "", "", "", "", "", "", ""},
    {"player.remove", "Remove Player", Cat::setlist, "", "band 1 2", "", "", "playerRow", "uuid", "playerSelectedInShow", "", "", "", "", "", "", ""},
    {"player.show-on-stage", "Show on Screens Pane", Cat::setlist, "", "", "", "", "playerRow", "uuid", "hasSetlist", "", "", "", "", "", "", ""},
    {"part.previous", "Previous Part", Cat::transport, "Opt+\",\"", "transport 1 10|Part|0 0", "", "", "", "", "hasParts", "", "", "", "", "", "", "previousPart"},
    {"part.next", "Next Part", Cat::transport, "Opt+\".\"", "transport 1 11|Part|0 0", "", "", "", "", "hasParts", "", "", "", "", "", "", "nextPart"},
    {"part.jump", "Go to Part", Cat::transport, "", "transport 1 12|Part|1 0", "", "", "part setlistBlock setlistRow", "int", "hasParts", "", "", "", "", "", "", "jumpToPart"},
    {"@partKeys"},
    {"mode.click", "Click", Cat::mode, "k", "transport 2 0", "", "", "", "", "hasSong", "clickOn", "", "", "", "", "", ""},
    {"mode.guide", "Spoken Guide", Cat::mode, "Shift+Cmd+k", "transport 2 1", "", "", "", "", "hasSong", "guideOn", "", "", "", "", "", ""},
    {"mode.live-crossfade", "Live Crossfade", Cat::mode, "", "", "", "", "", "", "hasSetlist", "liveCrossfadeOn", "", "", "", "", "", ""},
    {"mode.live-crossfade-length", "Live Crossfade Length", Cat::mode, "", "", "", "", "controlBar", "int", "hasSetlist", "", "", "radio", "", "", "", ""},
    {"mode.crossfade-fader", "Crossfade Fader", Cat::mode, "", "", "", "", "", "double", "hasSetlist", "", "", "", "", "", "", ""},
    {"mode.crossfade-fader-release", "Let the Crossfade Finish", Cat::mode, "", "", "", "", "", "", "hasSetlist", "", "", "", "", "", "", ""},
    {"mode.click-on", "Click On", Cat::mode, "", "", "", "", "", "", "hasSong", "", "", "", "", "", "", "clickOn"},
    {"mode.click-off", "Click Off", Cat::mode, "", "", "", "", "", "", "hasSong", "", "", "", "", "", "", "clickOff"},
    {"mode.count-in", "Count-in", Cat::mode, "Shift+k", "song 1 0|Count-in|0 0", "", "", "", "", "songEditable", "countInOn", "", "", "", "", "", ""},
    {"mode.count-in-off", "Off", Cat::mode, "", "song 1 1|Count-in|1 0", "", "", "lcdCell controlBar", "", "songEditable", "countInOff", "", "radio", "", "", "", ""},
    {"mode.count-in-1", "1 Bar", Cat::mode, "", "song 1 2|Count-in|1 0", "", "", "lcdCell controlBar", "", "songEditable", "countInOneBar", "", "radio", "", "", "", ""},
    {"mode.count-in-2", "2 Bars", Cat::mode, "", "song 1 3|Count-in|1 0", "", "", "lcdCell controlBar", "", "songEditable", "countInTwoBars", "", "radio", "", "", "", ""},
    {"mode.count-in-4", "4 Bars", Cat::mode, "", "song 1 4|Count-in|1 0", "", "", "lcdCell controlBar", "", "songEditable", "countInFourBars", "", "radio", "", "", "", ""},
    {"mode.cycle", "Cycle", Cat::mode, "c", "transport 2 2", "", "", "ruler", "", "cycleRangeInEditor", "cycleOn", "", "", "", "", "", ""},
    {"mode.cycle-from-selection", "Set Cycle from Selection", Cat::mode, "Cmd+u", "transport 2 3", "", "", "audioRegion textRegion part ruler", "", "hasEditorSelection", "", "", "", "", "", "", ""},
    {"mode.cycle-clear", "Clear Cycle", Cat::mode, "", "", "", "", "ruler", "", "cycleRangeInEditor", "", "", "", "", "", "", ""},
    {"mode.vamp", "Vamp", Cat::mode, "v", "transport 1 30|Vamp|0 0", "", "", "", "", "hasParts", "vampOn", "", "", "", "", "", "vampToggle"},
    {"mode.vamp-on", "Vamp On", Cat::mode, "", "", "", "", "", "", "hasParts", "", "", "", "", "", "", "vampOn"},
    {"mode.vamp-off", "Vamp Off", Cat::mode, "", "", "", "", "part controlBar", "", "hasParts", "", "", "", "", "", "", "vampOff"},
    {"mode.vamp-part", "Vamp This Part", Cat::mode, "", "", "", "", "part", "uuid", "hasParts", "", "", "", "", "", "", ""},
    {"mode.vamp-count", "Vamp Count", Cat::mode, "", "", "", "", "controlBar", "int", "hasParts", "", "", "", "", "", "", "vampCount"},
    {"mode.vamp-more", "One More Play", Cat::mode, "\"]\"", "transport 1 31|Vamp|1 0", "", "", "part controlBar", "", "hasParts", "", "", "", "", "", "", ""},
    {"mode.vamp-fewer", "One Play Fewer", Cat::mode, "\"[\"", "transport 1 32|Vamp|1 0", "", "", "part controlBar", "", "vampCounted", "", "", "", "", "", "", ""},
    {"mode.vamp-infinite", "Vamp Until Cued (∞)", Cat::mode, "Shift+v", "transport 1 33|Vamp|1 0", "", "", "", "", "partVampOn", "vampEndless", "", "", "", "", "", ""},
    {"mode.vamp-part-count", "Vamp Part Count", Cat::mode, "", "", "", "", "part", "uuidInt", "hasParts", "", "", "", "", "", "", ""},
    {"mode.solo-clear", "Clear All Solos", Cat::mode, "", "song 0 40|Mix|0 0", "", "", "", "", "soloActive", "", "", "", "", "", "", ""},
    {"mode.sync-in", "Sync In", Cat::mode, "", "song 0 30|Sync|0 0", "", "", "", "", "editorHasSong", "syncInOn", "", "", "", "", "", ""},
    {"@syncIn"},
    {"song.sync-settings", "Song Settings…", Cat::song, "", "song 2 0", "", "", "controlBar", "", "always", "", "", "", "", "", "", ""},
    {"@quantization"},
    {"mode.quantize-this-song", "This Song", Cat::mode, "", "transport 3 40|Quantize|1 0", "", "", "lcdCell", "", "hasSong", "songQuantize", "", "radio", "", "", "", ""},
    {"mode.quantize-show-default", "The Show's Default", Cat::mode, "", "transport 3 41|Quantize|1 0", "", "", "lcdCell", "", "hasSong", "showQuantize", "", "radio", "", "", "", ""},
    {"band.message", "Message…", Cat::transport, "Opt+m", "band 0 0", "", "", "", "", "hasSetlist", "", "", "editing", "", "", "", ""},
    {"band.clear-message", "Clear Message", Cat::transport, "Opt+Shift+m", "band 0 1", "", "", "", "", "stageMessageActive", "", "", "editing", "", "", "", ""},
    {"transport.reset-set-clock", "Reset Set Clock", Cat::transport, "", "transport 4 0", "", "", "", "", "setClockRunning", "", "", "editing", "", "", "", ""},
    {"band.note", "Note for the Band…", Cat::view, "", "band 2 0", "", "", "", "", "setlistEntryTarget", "", "", "", "", "", "note.text", ""},
    {"band.print-set-sheet", "Print Set Sheet…", Cat::view, "Cmd+p", "band 3 1", "", "", "", "", "hasSetlist", "", "", "", "", "", "printer", ""},
    {"band.sound-check", "Sound Check…", Cat::transport, "", "band 4 0", "", "", "", "", "soundCheckAllowed", "", "", "", "", "", "hifispeaker", ""},
    {"band.sound-check-previous", "Previous Output", Cat::transport, "Opt+Cmd+Left", "band 4 1", "", "", "", "", "soundCheckRunning", "", "", "", "", "", "arrow.left.circle", ""},
    {"band.sound-check-next", "Next Output", Cat::transport, "Opt+Cmd+Right", "band 4 2", "", "", "", "", "soundCheckRunning", "", "", "", "", "", "arrow.right.circle", ""},
    {"band.sound-check-repeat", "Repeat Output", Cat::transport, "Opt+Cmd+Return", "band 4 3", "", "", "", "", "soundCheckRunning", "", "", "", "", "", "arrow.clockwise.circle", ""},
    {"band.sound-check-stop", "Stop Sound Check", Cat::transport, "Opt+Cmd+s", "band 4 4", "", "", "", "", "soundCheckRunning", "", "", "", "", "", "speaker.slash", ""},
    {"app.new-empty-setlist", "New {show}…", Cat::app, "Cmd+n", "file 0 0", "", "", "", "", "always", "", "", "editing", "", "", "", ""},
    {"app.new-setlist", "New {show} from Folder…", Cat::app, "Shift+Cmd+n", "file 0 1", "", "", "", "", "always", "", "", "editing", "", "", "", ""},
    {"app.new-song", "New Song…", Cat::app, "Opt+Cmd+n", "file 3 0", "", "", "", "", "always", "", "", "editing", "", "", "", ""},
    {"app.open-setlist", "Open…", Cat::app, "Cmd+o", "file 0 2", "", "", "", "", "always", "", "", "editing", "", "", "", ""},
    {"app.open-recent", "Open Recent", Cat::app, "", "file 0 3", "", "", "", "int", "always", "", "", "editing", "", "", "", ""},
    {"app.open-song-folder", "Open Song Alone…", Cat::retired, "", "", "", "", "", "", "never", "", "", "editing", "", "", "", ""},
    {"app.clear-recent", "Clear Menu", Cat::app, "", "", "", "", "", "", "hasRecentDocuments", "", "", "editing", "", "", "", ""},
    {"app.save", "Save", Cat::app, "Cmd+s", "file 1 1", "", "", "", "", "hasSongOrSetlist", "", "", "editing", "", "", "", ""},
    {"app.save-as", "Save As…", Cat::app, "Shift+Cmd+s", "file 1 2", "", "", "", "", "hasSetlist", "", "", "editing", "", "", "", ""},
    {"app.revert-last-saved", "Last Saved", Cat::app, "", "file 1 3|Revert To|0 0", "", "", "", "", "canRevertLastSaved", "", "", "", "", "", "", ""},
    {"app.revert-last-opened", "Last Opened", Cat::app, "", "file 1 4|Revert To|0 0", "", "", "", "", "canRevertLastOpened", "", "", "", "", "", "", ""},
    {"app.revert-to-backup", "Backup…", Cat::app, "", "file 1 5|Revert To|1 0", "", "", "", "", "hasSongOrSetlist", "", "", "", "", "", "", ""},
    {"app.autosave", "Save Automatically", Cat::app, "", "file 1 6", "", "", "", "", "always", "autosaveOn", "", "", "", "", "", ""},
    {"app.add-song-folder", "Add Song to Setlist…", Cat::app, "Shift+Cmd+o", "file 3 1", "Add Song…", "", "", "", "hasSetlist", "", "", "editing", "", "", "", ""},
    {"app.collect-show", "Collect Show…", Cat::app, "", "file 2 0", "", "", "", "", "hasSetlist", "", "", "", "", "", "", ""},
    {"app.archive-show", "Archive Show…", Cat::app, "", "file 2 1", "", "", "", "", "hasSetlist", "", "", "", "", "", "", ""},
    {"app.preflight", "Preflight…", Cat::app, "", "file 2 2", "", "", "", "", "hasSetlist", "", "", "", "", "", "", ""},
    {"app.clean-up-show", "Clean Up Show…", Cat::app, "", "file 2 3", "", "", "", "", "hasSetlist", "", "", "", "", "", "", ""},
    {"app.prepare-show", "Prepare Show…", Cat::app, "", "file 2 4", "", "", "", "", "hasSetlist", "", "", "", "", "", "", ""},
    {"app.export-set-sheet", "Export Set Sheet…", Cat::app, "", "band 3 0", "", "", "", "", "hasSetlist", "", "", "", "", "", "", ""},
    {"app.export-song", "Export Song…", Cat::app, "Shift+Cmd+e", "file 3 7|Export|0 0", "Song…", "", "setlistBlock setlistRow", "int", "hasSong", "", "", "", "", "", "", ""},
    {"app.show-in-finder", "Show in File Manager", Cat::app, "Opt+Cmd+r", "file 3 9", "", "", "audioRegion trackHeader setlistBlock setlistRow mixerStrip score", "string", "always", "", "", "", "", "", "folder", ""},
    {"app.import-audio", "Import Audio Files…", Cat::app, "Shift+Cmd+i", "file 3 3|Import|0 0", "Audio Files…", "", "", "", "hasSong", "", "", "", "", "", "", ""},
    {"app.import-lyrics", "Import Lyrics…", Cat::app, "", "file 3 4|Import|0 0", "Lyrics…", "", "", "", "hasSong", "", "", "", "", "", "", ""},
    {"app.import-parts", "Import Parts…", Cat::app, "", "file 3 5|Import|0 0", "Parts…", "", "", "", "hasSong", "", "", "", "", "", "", ""},
    {"app.import-midi", "Import MIDI File…", Cat::app, "", "file 3 6|Import|0 0", "MIDI File…", "", "", "", "hasSong", "", "", "", "", "", "", ""},
    {"app.export-ltc", "Export LTC Audio…", Cat::app, "", "file 3 9|Export|1 0", "LTC Audio…", "", "", "", "hasSong", "", "", "", "", "", "", ""},
    {"app.export-lyrics", "Export Lyrics as LRC…", Cat::app, "", "file 3 8|Export|0 0", "Lyrics as LRC…", "", "laneHeader", "uuid", "hasSong", "", "", "", "", "", "", ""},
    {"app.close-window", "Close", Cat::app, "Cmd+w", "file 1 0", "", "", "", "", "always", "", "", "editing", "", "performClose:", "", ""},
    {"app.about", "About {app}", Cat::app, "", "app 0 0", "", "", "", "", "always", "", "", "editing", "", "orderFrontStandardAboutPanel:", "", ""},
    {"app.check-for-updates", "Check for Updates…", Cat::app, "", "app 0 1", "", "", "", "", "always", "", "", "editing", "", "", "", ""},
    {"app.settings", "Settings…", Cat::app, "Cmd+\",\"", "app 1 0", "", "", "", "", "always", "", "", "editing", "", "", "", ""},
    {"app.hide", "Hide {app}", Cat::app, "Cmd+h", "app 2 0", "", "", "", "", "always", "", "", "editing", "", "hide:", "", ""},
    {"app.hide-others", "Hide Others", Cat::app, "Opt+Cmd+h", "app 2 1", "", "", "", "", "always", "", "", "editing", "", "hideOtherApplications:", "", ""},
    {"app.show-all", "Show All", Cat::app, "", "app 2 2", "", "", "", "", "always", "", "", "editing", "", "unhideAllApplications:", "", ""},
    {"app.quit", "Quit {app}", Cat::app, "Cmd+q", "app 3 0", "", "", "", "", "always", "", "", "editing", "", "terminate:", "", ""},
    {"app.minimize", "Minimize", Cat::app, "Cmd+m", "window 0 0", "", "", "", "", "always", "", "", "editing", "", "performMiniaturize:", "", ""},
    {"app.zoom-window", "Zoom", Cat::app, "", "window 0 1", "", "", "", "", "always", "", "", "editing", "", "performZoom:", "", ""},
    {"app.bring-all-to-front", "Bring All to Front", Cat::app, "", "window 1 0", "", "", "", "", "always", "", "", "editing", "", "arrangeInFront:", "", ""},
    {"window.diagnostics", "Diagnostics", Cat::app, "Shift+Cmd+d", "window 2 0", "", "", "", "", "always", "", "", "editing", "", "", "", ""},
    {"window.close-plugins", "Close Plug-in Windows", Cat::app, "", "window 2 1", "", "", "", "", "always", "", "", "editing", "", "", "", ""},
    {"app.key-commands", "Key Commands…", Cat::app, "Opt+k", "app 1 1", "", "", "", "", "always", "", "", "editing", "", "", "", ""},
    {"app.print-key-commands", "Print Key Commands…", Cat::app, "", "help 1 0", "", "", "", "", "always", "", "", "editing", "", "", "", ""},
    {"app.send-feedback", "Send Feedback…", Cat::app, "", "help 0 0", "", "", "", "", "always", "", "", "editing", "", "", "", ""},
    {"edit.undo", "Undo", Cat::edit, "Cmd+z", "edit 0 0", "", "", "", "", "editorCanUndo", "", "", "editing", "undo:", "", "", ""},
    {"edit.redo", "Redo", Cat::edit, "Shift+Cmd+z", "edit 0 1", "", "", "", "", "editorCanRedo", "", "", "editing", "redo:", "", "", ""},
    {"edit.cut", "Cut", Cat::edit, "Cmd+x", "edit 1 0", "", "", "audioRegion textRegion part actionMarker", "", "unlockedSelectionOrListSelection", "", "", "editing", "cut:", "", "", ""},
    {"edit.copy", "Copy", Cat::edit, "Cmd+c", "edit 1 1", "", "", "audioRegion textRegion part actionMarker", "", "selectionOrListSelection", "", "", "editing", "copy:", "", "", ""},
    {"edit.paste", "Paste", Cat::edit, "Cmd+v", "edit 1 2", "", "", "audioRegion textRegion part actionMarker emptyLane", "", "clipboardPasteable", "", "", "editing", "paste:", "", "", ""},
    {"edit.duplicate", "Duplicate", Cat::edit, "Cmd+d", "edit 1 3", "", "", "audioRegion textRegion part", "", "unlockedSelectionOrListSelection", "", "", "", "", "", "", ""},
    {"edit.delete", "Delete", Cat::edit, "Delete", "edit 1 4", "", "", "audioRegion textRegion part actionMarker tempoPoint", "", "removableSelection", "", "", "", "", "", "", ""},
    {"edit.select-all", "Select All", Cat::edit, "Cmd+a", "edit 1 5", "", "", "emptyLane", "", "selectableRows", "", "", "editing", "selectAll:", "", "", ""},
    {"edit.deselect-all", "Deselect All", Cat::edit, "Shift+Cmd+a", "edit 1 6", "", "", "emptyLane", "", "somethingSelected", "", "", "", "", "", "", ""},
    {"edit.split-at-playhead", "Split at Playhead", Cat::edit, "Cmd+t", "edit 2 0", "", "", "audioRegion", "", "splittableSelection", "", "", "", "", "", "", ""},
    {"edit.split-at-pointer", "Split Here", Cat::edit, "", "", "", "", "audioRegion textRegion part", "double", "selectionUnlocked", "", "", "", "", "", "", ""},
    {"edit.join", "Join", Cat::edit, "Cmd+j", "edit 2 1", "", "", "audioRegion textRegion part", "", "audioTextOrPartSelection", "", "", "", "", "", "", ""},
    {"edit.mute-regions", "Mute Regions", Cat::edit, "m", "edit 2 2", "", "", "audioRegion", "", "audioSelection", "", "", "", "", "", "", ""},
    {"edit.rename", "Rename…", Cat::edit, "Cmd+r", "edit 2 3", "", "", "audioRegion textRegion part actionMarker tempoPoint laneHeader trackHeader setlistBlock mixerStrip", "", "renamableSelection", "", "", "", "", "", "", ""},
    {"edit.tap-mode", "Tap to Place", Cat::edit, "Shift+Tab", "song 0 16|Lanes|2 0", "", "", "", "", "songEditable", "tapMode", "", "", "", "", "arrow.down.to.line", ""},
    {"edit.tap-place", "Place at Position", Cat::edit, "Tab", "song 0 17|Lanes|2 0", "", "", "", "", "textPartListOrBeatTarget", "", "", "", "", "", "", ""},
    {"edit.colour", "Colour…", Cat::edit, "Opt+c", "edit 2 4", "", "", "", "", "audioOrTrackSelection", "", "", "", "", "", "", ""},
    {"edit.set-colour", "Colour", Cat::edit, "", "", "", "", "audioRegion trackHeader emptyLane mixerStrip", "int", "audioOrTrackSelection", "", "", "", "", "", "", ""},
    {"edit.set-lyric-colour", "Line Colour", Cat::edit, "", "", "", "", "textRegion", "int", "unlockedLyricLine", "", "", "", "", "", "", ""},
    {"edit.nudge-left", "Nudge Left", Cat::edit, "Opt+Left", "edit 3 0", "", "", "audioRegion textRegion part actionMarker", "", "selectionOrUnlockedListSelection", "", "", "", "", "", "", ""},
    {"edit.nudge-right", "Nudge Right", Cat::edit, "Opt+Right", "edit 3 1", "", "", "audioRegion textRegion part actionMarker", "", "selectionOrUnlockedListSelection", "", "", "", "", "", "", ""},
    {"edit.enable-marker", "Enabled", Cat::edit, "", "", "", "", "actionMarker", "uuid", "songEditable", "", "", "", "", "", "", ""},
    {"edit.set-marker-kind", "Kind", Cat::edit, "", "", "", "", "actionMarker", "uuidString", "songEditable", "", "", "", "", "", "", ""},
    {"edit.part-at-end", "At End", Cat::edit, "", "", "", "", "part", "uuidString", "songEditable", "", "", "radio", "", "", "", ""},
    {"edit.crossfade-kind-power", "Equal Power", Cat::edit, "", "", "", "", "audioRegion", "uuid", "songEditable", "", "", "radio", "", "", "", ""},
    {"edit.crossfade-kind-gain", "Equal Gain", Cat::edit, "", "", "", "", "audioRegion", "uuid", "songEditable", "", "", "radio", "", "", "", ""},
    {"edit.crossfade-remove", "Remove Crossfade", Cat::edit, "", "", "", "", "audioRegion", "uuid", "songEditable", "", "", "", "", "", "", ""},
    {"edit.apply-text", "Apply Lane Text", Cat::edit, "Cmd+Return", "song 0 18|Lanes|2 0", "", "", "", "", "textApplyAvailable", "", "", "editing", "", "", "", ""},
    {"edit.add-here", "Add Here", Cat::edit, "", "", "", "", "emptyLane", "intDouble", "songEditable", "", "", "", "", "", "", ""},
    {"edit.beat-bar-one", "Bar 1 Is Here", Cat::edit, "", "", "", "", "emptyLane", "int", "editableBeatMap", "", "", "", "", "", "", ""},
    {"edit.beats-double", "Double the Beats", Cat::edit, "", "", "", "", "emptyLane", "", "editableBeatMap", "", "", "", "", "", "", ""},
    {"edit.beats-halve", "Halve the Beats", Cat::edit, "", "", "", "", "emptyLane", "", "editableBeatMap", "", "", "", "", "", "", ""},
    {"edit.change-tempo", "Change Tempo…", Cat::edit, "", "", "", "", "lcdCell", "bool", "songEditable", "", "", "", "", "", "", ""},
    {"edit.change-meter", "Change Signature…", Cat::edit, "", "", "", "", "lcdCell", "bool", "songEditable", "", "", "", "", "", "", ""},
    {"edit.add-tempo-here", "Add Tempo Change Here", Cat::edit, "", "", "", "", "tempoPoint emptyLane", "double", "songEditable", "", "", "", "", "", "", ""},
    {"edit.add-meter-here", "Add Signature Change Here", Cat::edit, "", "", "", "", "tempoPoint emptyLane", "double", "songEditable", "", "", "", "", "", "", ""},
    {"edit.delete-tempo", "Delete Tempo Change", Cat::edit, "", "", "", "", "tempoPoint", "int", "songEditable", "", "", "", "", "", "", ""},
    {"edit.tempo-ramp", "Ramp", Cat::edit, "", "", "", "", "tempoPoint", "int", "songEditable", "", "", "", "", "", "", ""},
    {"edit.tempo-step", "Step", Cat::edit, "", "", "", "", "tempoPoint", "int", "songEditable", "", "", "", "", "", "", ""},
    {"edit.delete-meter", "Delete Signature Change", Cat::edit, "", "", "", "", "tempoPoint", "int", "songEditable", "", "", "", "", "", "", ""},
    {"selection.select-all-in-lane", "Select All in Lane", Cat::selection, "", "", "", "", "laneHeader trackHeader emptyLane mixerStrip", "int", "songEditable", "", "", "", "", "", "", ""},
    {"selection.previous", "Previous", Cat::selection, "Left", "edit 1 7|Select|0 0", "", "", "", "", "selectionLaneOrRows", "", "", "", "", "", "", ""},
    {"selection.next", "Next", Cat::selection, "Right", "edit 1 8|Select|0 0", "", "", "", "", "selectionLaneOrRows", "", "", "", "", "", "", ""},
    {"selection.add-previous", "Add Previous", Cat::selection, "Shift+Left", "edit 1 9|Select|0 0", "", "", "", "", "selectionLaneOrRows", "", "", "", "", "", "", ""},
    {"selection.add-next", "Add Next", Cat::selection, "Shift+Right", "edit 1 10|Select|0 0", "", "", "", "", "selectionLaneOrRows", "", "", "", "", "", "", ""},
    {"selection.up", "Above", Cat::selection, "Up", "edit 1 11|Select|1 0", "", "", "", "", "selectionLaneOrRows", "", "", "", "", "", "", ""},
    {"selection.down", "Below", Cat::selection, "Down", "edit 1 12|Select|1 0", "", "", "", "", "selectionLaneOrRows", "", "", "", "", "", "", ""},
    {"selection.add-up", "Add Above", Cat::selection, "Shift+Up", "edit 1 13|Select|1 0", "", "", "", "", "selectionLaneOrRows", "", "", "", "", "", "", ""},
    {"selection.add-down", "Add Below", Cat::selection, "Shift+Down", "edit 1 14|Select|1 0", "", "", "", "", "selectionLaneOrRows", "", "", "", "", "", "", ""},
    {"selection.all-following", "All Following", Cat::selection, "Shift+f", "edit 1 15|Select|2 0", "", "", "audioRegion textRegion part actionMarker emptyLane", "", "songEditableOutsideLists", "", "", "", "", "", "", ""},
    {"selection.all-following-lane", "All Following in Lane", Cat::selection, "Ctrl+Shift+f", "edit 1 16|Select|2 0", "", "", "audioRegion textRegion part actionMarker", "", "selectionOrLaneOutsideLists", "", "", "", "", "", "", ""},
    {"selection.show-in-list", "Show in List", Cat::selection, "", "", "", "", "textRegion part actionMarker tempoPoint", "string", "nonAudioSelection", "", "nonAudioSelectionOrArgument", "", "", "", "", ""},
    {"song.add-empty-track", "Empty Audio Track", Cat::song, "", "song 0 0|Tracks|0 0", "", "", "trackHeader", "", "songEditable", "", "", "", "", "", "", ""},
    {"song.add-group", "New Track Group", Cat::song, "Shift+Cmd+g", "song 0 1|Tracks|0 0", "", "", "trackHeader mixerStrip", "", "songEditable", "", "", "", "", "", "", ""},
    {"song.ungroup", "Ungroup", Cat::song, "Shift+Cmd+u", "song 0 2|Tracks|0 0", "", "", "trackHeader mixerStrip", "", "ungroupable", "", "", "", "", "", "", ""},
    {"song.add-fx-channel", "New FX Channel", Cat::song, "", "song 0 4|Tracks|1 0", "", "", "", "", "fxChannelAddable", "", "", "", "", "", "", ""},
    {"song.remove-lane", "Remove Track / Lane", Cat::song, "", "song 0 3|Tracks|0 0", "", "", "laneHeader trackHeader mixerStrip", "", "laneRemovable", "", "", "", "", "", "", ""},
    {"song.add-part", "Part at Playhead…", Cat::song, "", "song 0 10|Lanes|0 0", "", "", "", "", "songEditable", "", "", "", "", "", "", ""},
    {"song.add-action", "Action at Playhead…", Cat::song, "Opt+\"'\"", "song 0 11|Lanes|0 0", "", "", "", "", "songEditable", "", "", "", "", "", "", ""},
    {"song.add-tempo", "Tempo Change at Playhead…", Cat::song, "", "song 0 20|Tempo & Key|0 0", "", "", "", "", "songEditable", "", "", "", "", "", "", ""},
    {"song.add-meter", "Signature Change at Playhead…", Cat::song, "", "song 0 21|Tempo & Key|0 0", "", "", "", "", "songEditable", "", "", "", "", "", "", ""},
    {"song.add-secondary-chords", "Secondary Chord Track", Cat::song, "", "song 0 12|Lanes|0 0", "", "", "laneHeader", "", "noSecondaryChords", "", "", "", "", "", "", ""},
    {"song.add-chord", "Chord at Playhead", Cat::song, "", "song 0 12|Lanes ▸ Chords|0 1", "", "", "", "", "songEditable", "", "", "", "", "", "", ""},
    {"song.chords-from-score", "From Score…", Cat::song, "", "song 0 13|Lanes ▸ Chords|0 1", "", "", "", "uuidString", "chordScoresPresent", "", "", "", "", "", "", ""},
    {"song.find-lyrics", "Find Lyrics Online…", Cat::song, "", "song 0 13|Lanes|1 0", "", "", "laneHeader", "uuid", "songEditable", "", "", "", "", "", "", ""},
    {"song.record-chords", "Record Chords from MIDI", Cat::song, "", "song 0 14|Lanes|1 0", "", "", "", "", "songEditable", "recordingChords", "", "", "", "", "pianokeys.inverse", ""},
    {"song.keyboard-sound", "Chord Keyboard Sound", Cat::song, "", "song 0 15|Lanes|1 0", "", "", "", "", "always", "keyboardSoundOn", "", "", "", "", "", ""},
    {"song.detect-tempo", "Detect Tempo…", Cat::song, "Shift+Cmd+t", "song 0 22|Tempo & Key|1 0", "", "", "audioRegion trackHeader mixerStrip", "uuid", "songEditable", "", "", "", "", "", "", ""},
    {"song.song-end-here", "Set Song End at Playhead", Cat::song, "", "song 1 5", "", "", "ruler", "", "songEditable", "", "", "", "", "", "", ""},
    {"song.lock-all-tracks", "Lock All Tracks", Cat::song, "", "song 0 41|Mix|0 0", "", "", "laneHeader trackHeader mixerStrip", "", "songEditable", "allTracksLocked", "", "", "", "", "", ""},
    {"song.lock-all-master", "Lock All Master Lanes", Cat::song, "", "song 0 42|Mix|0 0", "", "", "laneHeader trackHeader", "", "songEditable", "allMasterLocked", "", "", "", "", "", ""},
    {"song.track-mute", "Mute", Cat::song, "", "", "", "", "trackHeader mixerStrip", "uuid", "songEditable", "", "", "", "", "", "", ""},
    {"song.track-solo", "Solo", Cat::song, "", "", "", "", "trackHeader mixerStrip", "uuid", "songEditable", "", "", "", "", "", "", ""},
    {"song.track-lock", "Lock", Cat::song, "", "", "", "", "audioRegion trackHeader emptyLane mixerStrip", "uuid", "songEditable", "", "", "", "", "", "", ""},
    {"song.lane-lock", "Lock Lane", Cat::song, "", "", "", "", "textRegion part actionMarker tempoPoint laneHeader emptyLane", "string", "songEditable", "", "", "", "", "", "", ""},
    {"song.track-output", "Output", Cat::song, "", "", "", "", "trackHeader mixerStrip", "uuidString", "songEditable", "", "", "", "", "", "", ""},
    {"song.fold-group", "Fold Group", Cat::song, "", "", "", "", "trackHeader mixerStrip", "uuid", "songEditable", "", "", "", "", "", "", ""},
    {"song.track-key-slot", "Key Slot", Cat::song, "", "", "", "", "trackHeader mixerStrip", "uuidInt", "songEditable", "", "", "", "", "", "", ""},
    {"song.track-follows-tempo", "Follows Tempo", Cat::song, "", "", "", "", "trackHeader mixerStrip", "uuid", "songEditable", "", "", "", "", "", "", ""},
    {"song.track-transposes", "Follows Key", Cat::song, "", "", "", "", "trackHeader mixerStrip", "uuid", "songEditable", "", "", "", "", "", "", ""},
    {"song.track-own-transpose", "Own Transpose", Cat::song, "", "", "", "", "trackHeader mixerStrip", "uuidInt", "songEditable", "", "", "", "", "", "", ""},
    {"song.region-follows-tempo", "Follows Tempo", Cat::song, "", "", "", "", "audioRegion", "", "songEditable", "", "", "", "", "", "", ""},
    {"song.region-follows-key", "Follows Key", Cat::song, "", "", "", "", "audioRegion", "", "songEditable", "", "", "", "", "", "", ""},
    {"song.region-own-transpose", "Own Transpose", Cat::song, "", "", "", "", "audioRegion", "int", "songEditable", "", "", "", "", "", "", ""},
    {"@keySlots"},
    {"view.toggle-inspectors", "Show / Hide Inspectors", Cat::view, "Opt+Cmd+i", "view 0 10|Inspectors|0 0", "Inspectors", "", "", "", "always", "panelShown 0", "", "editing", "", "", "", ""},
    {"view.toggle-lists", "Show / Hide Lists", Cat::view, "Opt+Cmd+l", "view 0 30|Lists|0 0", "Lists", "", "", "", "always", "panelShown 1", "", "editing", "", "", "", ""},
    {"view.toggle-bottom", "Show / Hide Bottom Pane", Cat::view, "x", "view 0 50|Bottom Pane|0 0", "Bottom Pane", "", "", "", "always", "panelShown 2", "", "", "", "", "", ""},
    {"view.help-pane", "Help & Tips", Cat::view, "Shift+\"?\"", "view 0 70", "", "", "", "", "always", "helpPaneShown", "", "", "", "", "questionmark.circle", ""},
    {"help.help-pane", "Help & Tips", Cat::app, "", "help 0 1", "", "", "", "", "always", "helpPaneShown", "", "editing", "", "", "questionmark.circle", ""},
    {"@inspectors"},
    {"@listPanes"},
    {"@bottomPanes"},
    {"view.zoom-in", "Zoom In", Cat::view, "Cmd+\"=\"", "view 1 0", "", "", "ruler emptyLane", "", "editorPresent", "", "", "", "", "", "", ""},
    {"view.zoom-out", "Zoom Out", Cat::view, "Cmd+\"-\"", "view 1 1", "", "", "ruler emptyLane", "", "editorPresent", "", "", "", "", "", "", ""},
    {"view.zoom-fit", "Zoom to Fit", Cat::view, "z", "view 1 2", "", "", "ruler emptyLane", "", "editorPresent", "", "", "", "", "", "", ""},
    {"view.rows-taller", "Rows Taller", Cat::view, "Cmd+Down", "view 1 3", "", "", "", "", "editorPresent", "", "", "", "", "", "", ""},
    {"view.rows-shorter", "Rows Shorter", Cat::view, "Cmd+Up", "view 1 4", "", "", "", "", "editorPresent", "", "", "", "", "", "", ""},
    {"view.follow", "Follow Playhead", Cat::view, "Shift+Cmd+f", "view 2 0", "", "", "", "", "editorPresent", "followOn", "", "", "", "", "", ""},
    {"view.gain-lines", "Gain Lines", Cat::view, "g", "view 2 1", "", "", "", "", "editorPresent", "gainLinesOn", "", "", "", "", "waveform.path.badge.minus", ""},
    {"view.time-clock", "Clock", Cat::view, "", "view 2 1|Time Display|0 0", "", "", "ruler lcdCell", "", "editorPresent", "musicalRuler", "", "radio", "", "", "", ""},
    {"view.time-timecode", "Timecode", Cat::view, "", "view 2 2|Time Display|0 0", "", "", "ruler lcdCell", "", "editorPresent", "timecodeRuler", "", "radio", "", "", "", ""},
    {"@snap"},
    {"view.strip-compact", "Compact Setlist Strip", Cat::view, "", "view 3 0", "", "", "", "", "editorPresent", "stripCompact", "", "", "", "", "", ""},
    {"@themes"},
    {"view.master-collapse", "Collapse Master Lanes", Cat::view, "", "view 3 1", "", "", "laneHeader", "", "editorPresent", "masterCollapsed", "", "", "", "", "", ""},
    {"view.master-row", "Show Master Lane", Cat::view, "", "view 3 2", "", "", "laneHeader", "string", "editorPresent", "", "masterRowSwitchable", "", "", "", "", ""},
    {"view.hide-empty-master-rows", "Hide Empty Master Lanes", Cat::view, "", "", "", "", "laneHeader", "", "editorPresent", "hideEmptyMasterRows", "", "", "", "", "", ""},
    {"view.master-rows-show-all", "Show All Master Lanes", Cat::view, "", "", "", "", "laneHeader", "", "masterRowsHidden", "", "", "", "", "", "", ""},
    {"view.customize-control-bar", "Customize Control Bar and Display…", Cat::view, "", "view 4 0", "", "", "lcdCell controlBar", "", "editorPresent", "", "", "", "", "", "", ""},
    {"view.restore-control-bar", "Restore Default Control Bar", Cat::view, "", "view 4 1", "", "", "controlBar", "", "controlBarCustomised", "", "", "", "", "", "", ""},
    {"view.performance", "Enter / Leave {stage}", Cat::view, "Shift+Cmd+p", "view 5 10", "Enter {stage}", "Leave {stage}", "", "", "always", "performanceOn", "", "editing", "", "", "lock", ""},
    {"view.maximise-mixer", "Maximise Mixer", Cat::view, "Shift+x", "view 0 60|Bottom Pane|2 0", "", "", "", "", "always", "mixerMaximised", "", "", "", "", "slider.vertical.3", ""},
    {"view.maximise-stage", "Maximise {screens}", Cat::view, "Opt+x", "view 0 61|Bottom Pane|2 0", "", "", "", "", "always", "stageMaximised", "", "", "", "", "rectangle.grid.3x2", ""},
    {"view.stage-all-players", "All Players", Cat::view, "Cmd+Left", "view 0 62|Bottom Pane|2 0", "", "", "", "", "stageShown", "", "", "", "", "", "square.grid.2x2", ""},
    {"score.bars-edit", "Correct Bars", Cat::view, "", "view 0 63|Bottom Pane|3 0", "", "", "score", "", "scoreBarsUsable", "scoreBarsOn", "", "", "", "", "number.square", ""},
    {"score.follow-player", "Follow Selected Player", Cat::view, "", "view 0 64|Bottom Pane|3 0", "", "", "score", "", "always", "scoreFollowsPlayer", "", "", "", "", "link.circle", ""},
    {"score.remove-barline", "Remove Barline", Cat::edit, "", "", "", "", "score", "", "barlineEditable", "", "", "", "", "", "", ""},
    {"score.remove-anchor", "Remove Anchor", Cat::edit, "", "", "", "", "score", "", "anchorEditable", "", "", "", "", "", "", ""},
    {"score.clear-bars", "Clear Bar Corrections…", Cat::edit, "", "", "", "", "score", "uuid", "scoreHasBarCorrections", "", "barCorrectionsFor", "", "", "", "", ""},
    {"@layouts"},
    {"view.layout-custom", "Your Layout", Cat::view, "", "view 5 5|Layouts|1 0", "", "", "", "string", "always", "", "", "radio editing", "", "", "", ""},
    {"view.layout-save-as", "Save Layout As…", Cat::view, "", "view 5 7|Layouts|2 0", "", "", "", "", "hasSetlist", "", "", "", "", "", "square.and.arrow.down.on.square", ""},
    {"view.layout-delete", "Delete Layout", Cat::view, "", "view 5 8|Layouts|2 0", "", "", "", "", "customLayoutInShow", "", "", "", "", "", "trash", ""},
    {"view.layout-restore", "Restore Layout", Cat::view, "", "view 5 9|Layouts|2 0", "", "", "", "", "shippedLayoutChanged", "", "", "", "", "", "arrow.counterclockwise", ""},
    {"@retiredTools"},
    {"view.list-network", "Network", Cat::retired, "", "", "", "", "", "", "never", "", "", "", "", "", "", ""},
};
// clang-format on

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// Puts the interface's words into a row text.
std::string words(std::string_view text) {
  std::string out(text);
  out = replaceAll(out, "{show}", AppWords::show);
  out = replaceAll(out, "{stage}", AppWords::stage);
  out = replaceAll(out, "{screens}", AppWords::screens);
  out = replaceAll(out, "{app}", AppName::mac);
  return out;
}

std::optional<std::string> optionalText(const char* text) {
  if (!text || !*text) return std::nullopt;
  return words(text);
}

std::vector<std::string> splitSpaces(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

[[noreturn]] void badRow(std::string_view id, std::string_view what) {
  // The rows are fixed data of this program: a bad one is a programming error
  // that every test run reports at once.
  throw std::logic_error("command row " + std::string(id) + ": " + std::string(what));
}

MenuPlacement placement(std::string_view id, std::string_view text) {
  MenuPlacement p;
  auto bar = text.find('|');
  auto head = splitSpaces(text.substr(0, bar));
  if (head.size() != 3) badRow(id, "menu");
  auto menu = MenuIDs::fromRawValue(head[0]);
  if (!menu) badRow(id, "menu id");
  p.menu = *menu;
  p.section = std::stoll(head[1]);
  p.order = std::stoll(head[2]);
  if (bar != std::string_view::npos) {
    auto rest = text.substr(bar + 1);
    auto bar2 = rest.find('|');
    if (bar2 == std::string_view::npos) badRow(id, "submenu");
    p.submenu = std::string(rest.substr(0, bar2));
    auto groups = splitSpaces(rest.substr(bar2 + 1));
    if (groups.size() != 2) badRow(id, "subsections");
    p.subsection = std::stoll(groups[0]);
    p.outerSubsection = std::stoll(groups[1]);
  }
  return p;
}

StateRule stateRule(std::string_view id, std::string_view name) {
  auto parts = splitSpaces(name);
  if (parts.size() == 2 && parts[0] == "panelShown") {
    return CommandRules::panelShown(std::stoi(parts[1]));
  }
  auto rule = CommandRules::named(name);
  if (!rule) badRow(id, "rule " + std::string(name));
  return *rule;
}

RemoteRule noRemote() {
  return [](const std::optional<CommandArgument>&) { return std::optional<RemoteAction>(); };
}

Command base(std::string id, std::string title, Cat category) {
  Command c;
  c.id = CommandID(std::move(id));
  c.title = std::move(title);
  c.category = category;
  c.remoteAction = noRemote();
  c.availableRuleName = "never";
  c.isAvailable = [](const CommandState&) { return false; };
  return c;
}

void setKey(Command& c, std::optional<KeyBinding> key) {
  c.defaultKey = key;
  c.key = std::move(key);
}

void setAvailable(Command& c, std::string name, StateRule rule) {
  c.availableRuleName = std::move(name);
  c.isAvailable = std::move(rule);
}

void setOn(Command& c, std::string name, StateRule rule) {
  c.onRuleName = std::move(name);
  c.isOn = std::move(rule);
}

Command fromRow(const Row& row) {
  Command c = base(row.id, words(row.title), row.category);
  if (*row.key) {
    auto key = KeyBinding::parse(row.key);
    if (!key) badRow(row.id, "key");
    setKey(c, key);
  }
  if (*row.menu) c.menu = placement(row.id, row.menu);
  c.menuTitle = optionalText(row.menuTitle);
  c.menuOnTitle = optionalText(row.menuOnTitle);
  for (const auto& name : splitSpaces(row.contexts)) {
    auto target = ContextTargets::fromRawValue(name);
    if (!target) badRow(row.id, "context " + name);
    c.contexts.insert(*target);
  }
  if (*row.argument) {
    c.argument = ArgumentKinds::fromName(row.argument);
    if (!c.argument) badRow(row.id, "argument");
  }
  setAvailable(c, row.available, stateRule(row.id, row.available));
  if (*row.on) setOn(c, row.on, stateRule(row.id, row.on));
  if (*row.argumentRule) {
    c.isAvailableWithArgument = CommandRules::namedArgumentRule(row.argumentRule);
    if (!c.isAvailableWithArgument) badRow(row.id, "argument rule");
    c.argumentRuleName = row.argumentRule;
  }
  for (const auto& flag : splitSpaces(row.flags)) {
    if (flag == "radio") {
      c.isRadio = true;
    } else if (flag == "editing") {
      c.firesWhileEditing = true;
    } else {
      badRow(row.id, "flag " + flag);
    }
  }
  c.responderSelector = optionalText(row.responderSelector);
  c.standardSelector = optionalText(row.standardSelector);
  c.symbol = optionalText(row.symbol);
  if (*row.remote) {
    auto remote = CommandRules::namedRemote(row.remote);
    if (!remote) badRow(row.id, "remote action");
    c.remoteAction = *remote;
  }
  return c;
}

MenuPlacement inSubmenu(MenuID menu, int64_t section, int64_t order, std::string path,
                        int64_t subsection, int64_t outer = 0) {
  return MenuPlacement{menu, section, order, std::move(path), subsection, outer};
}

std::string joinPath(std::initializer_list<const char*> titles) {
  std::string out;
  for (const char* t : titles) {
    if (!out.empty()) out += MenuPlacement::separator;
    out += t;
  }
  return out;
}

void appendFamily(std::vector<Command>& out, std::string_view family) {
  using namespace texts::commands;
  if (family == "@partKeys") {
    for (int n = 1; n <= CommandID::partKeyCount; ++n) {
      Command c =
          base(CommandID::partKey(n).rawValue, kPartTitle + std::to_string(n), Cat::transport);
      setKey(c, KeyBinding(std::to_string(n % 10), n > 10 ? KeyBinding::option : 0));
      c.menu = inSubmenu(MenuID::transport, 1, 20 + n, joinPath({kPartMenu, kPartByNumberMenu}),
                         n > 10 ? 1 : 0, 1);
      setAvailable(c, "partCountAtLeast " + std::to_string(n), CommandRules::partCountAtLeast(n));
      out.push_back(std::move(c));
    }
  } else if (family == "@syncIn") {
    const char* titles[] = {kSyncOffTitle, "LTC", "MTC"};
    int i = 0;
    for (auto source : ChaseSources::allCases()) {
      Command c = base(CommandID::syncIn(source).rawValue, titles[i], Cat::mode);
      c.menu = inSubmenu(MenuID::song, 0, 31 + i, kSyncMenu, 1);
      c.contexts = {ContextTarget::controlBar};
      c.isRadio = true;
      setAvailable(c, "editorHasSong", *CommandRules::named("editorHasSong"));
      setOn(c, std::string("syncInSourceIs ") + ChaseSources::rawValue(source),
            CommandRules::syncInSourceIs(source));
      out.push_back(std::move(c));
      ++i;
    }
  } else if (family == "@quantization") {
    int i = 0;
    for (const auto& q : Quantization::options()) {
      std::string suffix = q.kind == Quantization::Kind::bars      ? std::to_string(q.count)
                           : q.kind == Quantization::Kind::partEnd ? "partend"
                                                                   : QuantizeSpelling::spell(q);
      Command c = base("mode.quantize-" + suffix, q.label(), Cat::mode);
      c.menu = inSubmenu(MenuID::transport, 3, i, kQuantizeMenu, 0);
      c.contexts = {ContextTarget::lcdCell};
      c.isRadio = true;
      setAvailable(c, "hasSong", *CommandRules::named("hasSong"));
      setOn(c, "quantizationIs " + q.label(), CommandRules::quantizationIs(q));
      out.push_back(std::move(c));
      ++i;
    }
  } else if (family == "@keySlots") {
    for (int solo = 0; solo < 2; ++solo) {
      for (int n = 1; n <= 9; ++n) {
        Command c = base(solo ? CommandID::soloSlot(n).rawValue : CommandID::muteSlot(n).rawValue,
                         (solo ? kSoloSlotTitle : kMuteSlotTitle) + std::to_string(n), Cat::slots);
        uint8_t mods = KeyBinding::control | (solo ? KeyBinding::option : 0);
        setKey(c, KeyBinding(std::to_string(n), mods));
        c.menu = inSubmenu(MenuID::song, 0, (solo ? 60 : 50) + n,
                           joinPath({kMixMenu, kKeySlotsMenu}), solo, 1);
        setAvailable(c, "keySlotUsed " + std::to_string(n), CommandRules::keySlotUsed(n));
        out.push_back(std::move(c));
      }
    }
  } else if (family == "@inspectors") {
    int i = 0;
    for (auto section : Panes::inspectorSections()) {
      const char* titles[] = {AppWords::show, "Song", "Track", "Region"};
      Command c = base(Panes::commandID(section), titles[i], Cat::view);
      c.menu = inSubmenu(MenuID::view, 0, 20 + i, Panes::title(PaneColumn::inspectors), 1);
      c.firesWhileEditing = true;
      setAvailable(c, "always", *CommandRules::named("always"));
      setOn(c, std::string("inspectorUnfolded ") + Panes::name(section),
            CommandRules::inspectorUnfolded(section));
      out.push_back(std::move(c));
      ++i;
    }
  } else if (family == "@listPanes") {
    int i = 0;
    for (auto pane : Panes::listPanes()) {
      Command c = base(Panes::commandID(pane), Panes::title(pane), Cat::view);
      c.menu = inSubmenu(MenuID::view, 0, 31 + i, Panes::title(PaneColumn::lists), 1);
      c.isRadio = true;
      c.firesWhileEditing = true;
      setAvailable(c, "always", *CommandRules::named("always"));
      setOn(c, std::string("listPaneIs ") + Panes::name(pane), CommandRules::listPaneIs(pane));
      out.push_back(std::move(c));
      ++i;
    }
  } else if (family == "@bottomPanes") {
    int i = 0;
    for (auto pane : Panes::bottomPanes()) {
      Command c =
          base(std::string("view.bottom-") + Panes::name(pane), Panes::title(pane), Cat::view);
      c.menu = inSubmenu(MenuID::view, 0, 51 + i, Panes::title(PaneColumn::bottom), 1);
      c.isRadio = true;
      c.firesWhileEditing = true;
      setAvailable(c, "always", *CommandRules::named("always"));
      setOn(c, std::string("bottomPaneIs ") + Panes::name(pane), CommandRules::bottomPaneIs(pane));
      out.push_back(std::move(c));
      ++i;
    }
  } else if (family == "@snap") {
    int i = 0;
    for (auto snap : EditorSnaps::allCases()) {
      std::string name =
          snap == EditorSnap::thirtySecond ? "thirty-second" : EditorSnaps::rawValue(snap);
      Command c = base("view.snap-" + name, EditorSnaps::label(snap), Cat::view);
      c.menu = inSubmenu(MenuID::view, 2, 3 + i, kSnapMenu, 0);
      c.contexts = {ContextTarget::ruler, ContextTarget::emptyLane};
      c.isRadio = true;
      setAvailable(c, "editorPresent", *CommandRules::named("editorPresent"));
      setOn(c, "snapIs " + name, CommandRules::snapIs(snap));
      out.push_back(std::move(c));
      ++i;
    }
  } else if (family == "@themes") {
    int i = 0;
    for (auto theme : DisplayThemes::allCases()) {
      Command c = base(std::string("view.theme-") + DisplayThemes::rawValue(theme),
                       DisplayThemes::label(theme), Cat::view);
      c.menu = inSubmenu(MenuID::view, 3, 10 + i, kThemeMenu, 0);
      c.isRadio = true;
      setAvailable(c, "always", *CommandRules::named("always"));
      setOn(c, std::string("displayThemeIs ") + DisplayThemes::rawValue(theme),
            CommandRules::displayThemeIs(theme));
      out.push_back(std::move(c));
      ++i;
    }
  } else if (family == "@layouts") {
    int i = 0;
    for (const auto& name : ShippedLayouts::names()) {
      Command c = base(CommandID::layout(name).rawValue, name, Cat::view);
      setKey(c, KeyBinding(std::to_string(i + 1), KeyBinding::option | KeyBinding::command));
      c.menu = inSubmenu(MenuID::view, 5, i, kLayoutsMenu, 0);
      c.symbol = CommandTable::layoutSymbols()[static_cast<size_t>(i)];
      c.isRadio = true;
      c.firesWhileEditing = true;
      setAvailable(c, "always", *CommandRules::named("always"));
      setOn(c, "layoutNamed " + name, CommandRules::layoutNamed(name));
      out.push_back(std::move(c));
      ++i;
    }
  } else if (family == "@retiredTools") {
    for (const auto& [id, title] : RetiredTool::commands()) {
      out.push_back(base(id, title, Cat::retired));
    }
  } else {
    badRow(family, "unknown family");
  }
}

}  // namespace

std::vector<Command> CommandTable::defaultCommands() {
  std::vector<Command> out;
  out.reserve(368);
  for (const Row& row : kRows) {
    if (row.id[0] == '@') {
      appendFamily(out, row.id);
    } else {
      out.push_back(fromRow(row));
    }
  }
  // A held key repeats only what is harmless to repeat: never a transport,
  // setlist, mode or key-slot command, nor a tap that places something.
  for (auto& c : out) {
    if (c.category == Cat::transport || c.category == Cat::setlist || c.category == Cat::mode ||
        c.category == Cat::slots || c.id == CommandID::tapPlace || c.id == CommandID::tapMode) {
      c.repeats = false;
    }
  }
  return applyingMenuSymbols(std::move(out));
}

}  // namespace tavrin
