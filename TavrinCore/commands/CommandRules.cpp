#include "TavrinCore/commands/CommandRules.h"

#include <map>
#include <string>

namespace tavrin::CommandRules {

namespace {

using S = const CommandState&;

bool has(const std::optional<SelectionKind>& k) {
  return k.has_value();
}
bool is(const std::optional<SelectionKind>& k, std::initializer_list<SelectionKind> kinds) {
  if (!k) return false;
  for (auto kind : kinds) {
    if (*k == kind) return true;
  }
  return false;
}
bool nonAudioKind(const std::optional<SelectionKind>& k) {
  return is(k, {SelectionKind::text, SelectionKind::part, SelectionKind::marker,
                SelectionKind::tempo, SelectionKind::meter});
}
// The editor part: an editor, a song, and the stage not filling the window.
bool editorPart(S s) {
  return s.editorPresent && s.hasSong && !s.stageMaximised;
}
bool focusedNonTempoList(S s) {
  return s.keyFocus == KeyFocus::lists && s.focusedList && *s.focusedList != ListPane::tempo;
}

bool editableSelection(S s) {
  return songEditable(s) && has(s.selection) && !s.selectionLocked && outsideLists(s) &&
         (!s.rowFocus ||
          (s.rowRegionCount >= 1 && !(s.keyFocus == KeyFocus::mixer && s.mixerMaximised)));
}

bool selectableRows(S s) {
  if (!s.editorPresent) return false;
  if (editorPart(s) && outsideLists(s)) return true;
  if (s.keyFocus == KeyFocus::lists &&
      ((s.focusedList && s.listRowCount > 0) || (s.playersFocused && s.playerCount > 0) ||
       (s.libraryFocused && s.libraryRowCount > 0)))
    return true;
  return s.keyFocus == KeyFocus::setlist && s.setlistEntryCount > 0;
}

bool selectionLaneOrRows(S s) {
  if (!s.editorPresent) return false;
  if (editorPart(s) && outsideLists(s) && (has(s.selection) || s.selectedLane)) return true;
  if (s.keyFocus == KeyFocus::lists &&
      ((s.focusedList && s.listRowCount > 0) || (s.playersFocused && s.playerCount > 0) ||
       (s.libraryFocused && s.libraryRowCount > 0)))
    return true;
  return s.keyFocus == KeyFocus::setlist && s.setlistEntryCount > 0;
}

bool listSideSelection(S s, bool checkLocked) {
  return focusedNonTempoList(s) && s.listSelectionCount >= 1 &&
         !(checkLocked && s.listSelectionLocked);
}

const std::map<std::string, StateRule, std::less<>>& plainRules() {
  static const std::map<std::string, StateRule, std::less<>> rules = {
      {"always", [](S) { return true; }},
      {"never", [](S) { return false; }},
      // Single fields.
      {"hasSong", [](S s) { return s.hasSong; }},
      {"hasSetlist", [](S s) { return s.hasSetlist; }},
      {"hasParts", [](S s) { return s.hasParts; }},
      {"isPlaying", [](S s) { return s.isPlaying; }},
      {"editorPresent", [](S s) { return s.editorPresent; }},
      {"soundCheckRunning", [](S s) { return s.soundCheckRunning; }},
      {"stageMessageActive", [](S s) { return s.stageMessageActive; }},
      {"setClockRunning", [](S s) { return s.setClockRunning; }},
      {"canRevertLastSaved", [](S s) { return s.canRevertLastSaved; }},
      {"canRevertLastOpened", [](S s) { return s.canRevertLastOpened; }},
      {"textApplyAvailable", [](S s) { return s.textApplyAvailable; }},
      {"stageShown", [](S s) { return s.stageShown; }},
      {"scoreHasBarCorrections", [](S s) { return s.scoreHasBarCorrections; }},
      {"clickOn", [](S s) { return s.clickOn; }},
      {"guideOn", [](S s) { return s.guideOn; }},
      {"cycleOn", [](S s) { return s.cycleOn; }},
      {"vampOn", [](S s) { return s.vampOn; }},
      {"liveCrossfadeOn", [](S s) { return s.liveCrossfadeOn; }},
      {"songQuantize", [](S s) { return s.songQuantize; }},
      {"autosaveOn", [](S s) { return s.autosaveOn; }},
      {"tapMode", [](S s) { return s.tapMode; }},
      {"recordingChords", [](S s) { return s.recordingChords; }},
      {"keyboardSoundOn", [](S s) { return s.keyboardSoundOn; }},
      {"allTracksLocked", [](S s) { return s.allTracksLocked; }},
      {"allMasterLocked", [](S s) { return s.allMasterLocked; }},
      {"helpPaneShown", [](S s) { return s.helpPaneShown; }},
      {"followOn", [](S s) { return s.followOn; }},
      {"gainLinesOn", [](S s) { return s.gainLinesOn; }},
      {"timecodeRuler", [](S s) { return s.timecodeRuler; }},
      {"stripCompact", [](S s) { return s.stripCompact; }},
      {"masterCollapsed", [](S s) { return s.masterCollapsed; }},
      {"hideEmptyMasterRows", [](S s) { return s.hideEmptyMasterRows; }},
      {"performanceOn", [](S s) { return s.performanceOn; }},
      {"mixerMaximised", [](S s) { return s.mixerMaximised; }},
      {"stageMaximised", [](S s) { return s.stageMaximised; }},
      {"scoreBarsOn", [](S s) { return s.scoreBarsOn; }},
      {"scoreFollowsPlayer", [](S s) { return s.scoreFollowsPlayer; }},
      {"setlistMenuMatchTempo", [](S s) { return s.setlistMenuMatchTempo; }},
      {"setlistMenuMatchKey", [](S s) { return s.setlistMenuMatchKey; }},
      {"showQuantize", [](S s) { return !s.songQuantize; }},
      {"musicalRuler", [](S s) { return !s.timecodeRuler; }},
      {"countInOn", [](S s) { return s.countInBars > 0; }},
      {"countInOff", [](S s) { return s.countInBars == 0; }},
      {"countInOneBar", [](S s) { return s.countInBars == 1; }},
      {"countInTwoBars", [](S s) { return s.countInBars == 2; }},
      {"countInFourBars", [](S s) { return s.countInBars == 4; }},
      {"syncInOn", [](S s) { return s.syncInSource != ChaseSource::off; }},
      {"tempoReturnRamping", [](S s) { return s.tempoReturn == TempoReturnState::ramping; }},
      {"vampEndless", [](S s) { return s.vampOn && (!s.vampProgress || !s.vampProgress->count); }},
      // Transport, modes, show and band.
      {"songStopped", [](S s) { return s.hasSong && !s.isPlaying; }},
      {"jumpOrDragPending", [](S s) { return s.jumpWaiting || s.gestureInProgress; }},
      {"tempoReturnReady", [](S s) { return s.tempoReturn == TempoReturnState::ready; }},
      {"vampCounted",
       [](S s) { return s.vampOn && s.vampProgress && s.vampProgress->count.has_value(); }},
      {"partVampOn",
       [](S s) { return s.vampOn && (!s.vampProgress || !s.vampProgress->isRepeat); }},
      {"setlistEntryTarget", [](S s) { return s.hasSetlist && s.setlistMenuTarget; }},
      {"soundCheckAllowed", [](S s) { return s.hasSong && (!s.isPlaying || s.soundCheckRunning); }},
      {"hasRecentDocuments", [](S s) { return !s.recentDocuments.empty(); }},
      {"hasSongOrSetlist", [](S s) { return s.hasSong || s.hasSetlist; }},
      {"playerSelectedInShow", [](S s) { return s.hasSetlist && s.playerSelected; }},
      {"cycleRangeInEditor", [](S s) { return s.editorPresent && s.cycleRangeSet; }},
      {"editorHasSong", [](S s) { return s.editorPresent && s.hasSong; }},
      {"soloActive", [](S s) { return songEditable(s) && s.anySolo; }},
      {"editorCanUndo", [](S s) { return s.editorPresent && s.canUndo; }},
      {"editorCanRedo", [](S s) { return s.editorPresent && s.canRedo; }},
      // Song editor.
      {"songEditable", [](S s) { return songEditable(s); }},
      {"hasEditorSelection", [](S s) { return songEditable(s) && has(s.selection); }},
      {"splittableSelection",
       [](S s) {
         if (!songEditable(s) || !outsideLists(s)) return false;
         if (s.rowFocus) {
           return s.rowRegionCount >= 1 && has(s.selection) && !s.selectionLocked &&
                  s.splittableCount >= 1 && !(s.keyFocus == KeyFocus::mixer && s.mixerMaximised);
         }
         return (is(s.selection, {SelectionKind::audio, SelectionKind::implicitAudio,
                                  SelectionKind::text, SelectionKind::part}) &&
                 !s.selectionLocked) ||
                s.splittableCount > 0;
       }},
      {"selectionUnlocked", [](S s) { return songEditable(s) && !s.selectionLocked; }},
      {"audioTextOrPartSelection",
       [](S s) {
         return songEditable(s) &&
                is(s.selection, {SelectionKind::audio, SelectionKind::text, SelectionKind::part}) &&
                !s.selectionLocked && !s.rowFocus && outsideLists(s);
       }},
      {"audioSelection",
       [](S s) {
         return songEditable(s) &&
                is(s.selection, {SelectionKind::audio, SelectionKind::implicitAudio}) &&
                !s.rowFocus && outsideLists(s);
       }},
      {"audioOrTrackSelection",
       [](S s) {
         return songEditable(s) && outsideLists(s) &&
                (is(s.selection, {SelectionKind::audio, SelectionKind::implicitAudio}) ||
                 s.selectedLaneIsTrack);
       }},
      {"unlockedLyricLine",
       [](S s) { return songEditable(s) && s.lyricLineSelected && !s.selectionLocked; }},
      {"editableBeatMap", [](S s) { return songEditable(s) && s.hasBeatMap && !s.beatsLocked; }},
      {"ungroupable", [](S s) { return songEditable(s) && s.canUngroup; }},
      {"fxChannelAddable", [](S s) { return songEditable(s) && s.canAddFXChannel; }},
      {"laneRemovable", [](S s) { return songEditable(s) && s.selectedLaneRemovable; }},
      {"noSecondaryChords", [](S s) { return songEditable(s) && !s.hasSecondaryChords; }},
      {"chordScoresPresent", [](S s) { return songEditable(s) && s.hasChordScores; }},
      {"songEditableOutsideLists", [](S s) { return songEditable(s) && outsideLists(s); }},
      {"selectionOrLaneOutsideLists",
       [](S s) {
         return songEditable(s) && (has(s.selection) || s.selectedLane) && outsideLists(s);
       }},
      {"nonAudioSelection", [](S s) { return songEditable(s) && nonAudioKind(s.selection); }},
      // Lists column, setlist and the other lists.
      {"selectionOrListSelection",
       [](S s) {
         return s.editorPresent && ((editorPart(s) && has(s.selection) && outsideLists(s)) ||
                                    (focusedNonTempoList(s) && s.listSelectionCount > 0));
       }},
      {"unlockedSelectionOrListSelection",
       [](S s) {
         return s.editorPresent && ((editorPart(s) && has(s.selection) && !s.selectionLocked &&
                                     !s.rowFocus && outsideLists(s)) ||
                                    listSideSelection(s, true));
       }},
      {"selectionOrUnlockedListSelection",
       [](S s) {
         return s.editorPresent &&
                ((editorPart(s) && has(s.selection) && !s.rowFocus && outsideLists(s)) ||
                 listSideSelection(s, true));
       }},
      {"clipboardPasteable",
       [](S s) {
         return songEditable(s) && !s.clipboardEmpty &&
                (outsideLists(s) || s.focusedList.has_value());
       }},
      {"removableSelection",
       [](S s) {
         if (editableSelection(s)) return true;
         if (s.editorPresent && s.keyFocus == KeyFocus::lists &&
             ((s.focusedList && s.listSelectionCount >= 1 && !s.listSelectionLocked) ||
              (s.playersFocused && s.playerSelectionCount > 0) ||
              (s.libraryFocused && s.librarySelectionCount > 0) ||
              (s.scoresFocused && s.scoreCount > 0)))
           return true;
         if (s.editorPresent && s.keyFocus == KeyFocus::setlist && s.setlistSelectionCount > 0)
           return true;
         if (editorPart(s) && s.keyFocus == KeyFocus::lanes && s.beatSelected && !s.beatsLocked &&
             !has(s.selection))
           return true;
         return s.scoreBarsOn && (s.scoreBarlineSelected || s.scoreAnchorSelected);
       }},
      {"selectableRows", [](S s) { return selectableRows(s); }},
      {"selectionLaneOrRows", [](S s) { return selectionLaneOrRows(s); }},
      {"somethingSelected",
       [](S s) {
         if (s.keyFocus == KeyFocus::setlist) return s.editorPresent && s.setlistSelectionCount > 0;
         if (s.keyFocus == KeyFocus::lists && s.playersFocused)
           return s.editorPresent && s.playerSelectionCount > 0;
         if (s.keyFocus == KeyFocus::lists && s.libraryFocused)
           return s.editorPresent && s.librarySelectionCount > 0;
         return songEditable(s) && has(s.selection);
       }},
      {"renamableSelection",
       [](S s) {
         if (s.keyFocus == KeyFocus::setlist) return s.editorPresent && s.setlistSelectionCount > 0;
         if (s.keyFocus == KeyFocus::lists)
           return s.editorPresent && ((s.focusedList && s.listSelectionCount > 0) ||
                                      (s.playersFocused && s.playerSelectionCount > 0));
         return s.selectedLaneRenamable || (editorPart(s) && has(s.selection));
       }},
      {"textPartListOrBeatTarget",
       [](S s) {
         if (!s.editorPresent) return false;
         if (editorPart(s) && is(s.selection, {SelectionKind::text, SelectionKind::part}) &&
             !s.selectionLocked && !s.rowFocus && outsideLists(s))
           return true;
         if (s.keyFocus == KeyFocus::lists && s.focusedList &&
             (*s.focusedList == ListPane::parts || *s.focusedList == ListPane::chords ||
              *s.focusedList == ListPane::lyrics) &&
             s.listSelectionCount >= 1 && !s.listSelectionLocked)
           return true;
         return editorPart(s) && outsideLists(s) && s.tapMode && s.beatsRowSelected &&
                !has(s.selection) && s.hasBeatMap && !s.beatsLocked;
       }},
      // Score pane, view and layout.
      {"scoreBarsUsable", [](S s) { return s.scoreBarsAvailable || s.scoreBarsOn; }},
      {"barlineEditable", [](S s) { return s.scoreBarsOn && s.scoreBarlineSelected; }},
      {"anchorEditable", [](S s) { return s.scoreBarsOn && s.scoreAnchorSelected; }},
      {"masterRowsHidden",
       [](S s) {
         if (!s.editorPresent) return false;
         if (s.hideEmptyMasterRows) return true;
         for (const auto& row : s.masterRows) {
           if (row.hiddenByHand) return true;
         }
         return false;
       }},
      {"controlBarCustomised", [](S s) { return s.editorPresent && !s.controlBarIsDefault; }},
      {"customLayoutInShow",
       [](S s) { return s.hasSetlist && !ShippedLayouts::isShipped(s.layoutName); }},
      {"shippedLayoutChanged",
       [](S s) {
         return s.hasSetlist && ShippedLayouts::isShipped(s.layoutName) && s.layoutChanged;
       }},
  };
  return rules;
}

using A = const std::optional<CommandArgument>&;

const std::map<std::string, ArgumentRule, std::less<>>& argumentRules() {
  static const std::map<std::string, ArgumentRule, std::less<>> rules = {
      {"setlistEntryTargetOrArgument",
       [](S s, A a) { return s.hasSetlist && (a.has_value() || s.setlistMenuTarget); }},
      {"libraryTargetInShow",
       [](S s, A a) { return s.hasSetlist && (a.has_value() || s.librarySelectionCount > 0); }},
      {"libraryTarget", [](S s, A a) { return a.has_value() || s.librarySelectionCount > 0; }},
      {"barCorrectionsFor",
       [](S s, A a) {
         if (a && a->kind == ArgumentKind::uuid)
           return s.scoreLanesWithBarCorrections.count(a->uuid) > 0;
         return s.scoreHasBarCorrections;
       }},
      {"nonAudioSelectionOrArgument",
       [](S s, A a) {
         if (!songEditable(s)) return false;
         // Without the lists' item lookup in this layer, a given argument is
         // taken to name an editor selection; the list pane checks it again.
         if (a) return true;
         return nonAudioKind(s.selection);
       }},
      {"masterRowSwitchable",
       [](S s, A a) {
         if (!s.editorPresent) return false;
         if (s.masterRows.empty()) return true;
         if (a && a->kind == ArgumentKind::string) {
           for (const auto& row : s.masterRows) {
             if (row.key == a->text) return row.isSwitchable;
           }
         }
         return true;
       }},
  };
  return rules;
}

RemoteRule constant(RemoteAction::Kind kind) {
  return [kind](A) { return std::optional<RemoteAction>(RemoteAction::simple(kind)); };
}
RemoteRule withFlag(RemoteAction::Kind kind, bool flag) {
  return [kind, flag](A) {
    return std::optional<RemoteAction>(RemoteAction{kind, 0, flag, std::nullopt, {}});
  };
}
RemoteRule withInteger(RemoteAction::Kind kind) {
  return [kind](A a) -> std::optional<RemoteAction> {
    if (!a || a->kind != ArgumentKind::int_) return std::nullopt;
    return RemoteAction{kind, a->integer, false, std::nullopt, {}};
  };
}

const std::map<std::string, RemoteRule, std::less<>>& remoteRules() {
  using K = RemoteAction::Kind;
  static const std::map<std::string, RemoteRule, std::less<>> rules = {
      {"toggle", constant(K::toggle)},
      {"play", constant(K::play)},
      {"stop", constant(K::stop)},
      {"top", constant(K::top)},
      {"panic", constant(K::panic)},
      {"midiPanic", constant(K::midiPanic)},
      {"cancelJump", constant(K::cancelJump)},
      {"goToBar", withInteger(K::goToBar)},
      {"previousSong", constant(K::previousSong)},
      {"nextSong", constant(K::nextSong)},
      {"selectSong", withInteger(K::selectSong)},
      {"previousPart", constant(K::previousPart)},
      {"nextPart", constant(K::nextPart)},
      {"jumpToPart", withInteger(K::jumpToPart)},
      {"clickOn", withFlag(K::click, true)},
      {"clickOff", withFlag(K::click, false)},
      {"vampToggle", constant(K::vampToggle)},
      {"vampOn", withFlag(K::vamp, true)},
      {"vampOff", withFlag(K::vamp, false)},
      {"vampCount",
       [](A a) -> std::optional<RemoteAction> {
         if (!a || a->kind != ArgumentKind::int_) return std::nullopt;
         // A count of 0 or less asks for an endless vamp.
         std::optional<int64_t> count;
         if (a->integer >= 1) count = a->integer;
         return RemoteAction{K::vampCount, 0, false, count, {}};
       }},
  };
  return rules;
}

}  // namespace

bool songEditable(const CommandState& s) {
  return s.editorPresent && s.hasSong && !s.stageMaximised;
}
bool outsideLists(const CommandState& s) {
  return s.keyFocus != KeyFocus::lists && s.keyFocus != KeyFocus::setlist;
}

std::optional<StateRule> named(std::string_view name) {
  const auto& rules = plainRules();
  auto it = rules.find(name);
  if (it == rules.end()) return std::nullopt;
  return it->second;
}

std::optional<ArgumentRule> namedArgumentRule(std::string_view name) {
  const auto& rules = argumentRules();
  auto it = rules.find(name);
  if (it == rules.end()) return std::nullopt;
  return it->second;
}

std::optional<RemoteRule> namedRemote(std::string_view name) {
  const auto& rules = remoteRules();
  auto it = rules.find(name);
  if (it == rules.end()) return std::nullopt;
  return it->second;
}

StateRule partCountAtLeast(int64_t n) {
  return [n](S s) { return static_cast<int64_t>(s.partNames.size()) >= n; };
}
StateRule keySlotUsed(int64_t slot) {
  return [slot](S s) { return songEditable(s) && s.keySlotsUsed.count(slot) > 0; };
}
StateRule syncInSourceIs(ChaseSource source) {
  return [source](S s) { return s.syncInSource == source; };
}
StateRule quantizationIs(Quantization q) {
  return [q](S s) { return s.quantization == q; };
}
StateRule panelShown(int panel) {
  return [panel](S s) {
    switch (panel) {
      case 0:
        return s.inspectorsShown;
      case 1:
        return s.listsShown;
      default:
        return s.bottomShown;
    }
  };
}
StateRule inspectorUnfolded(InspectorSection section) {
  return [section](S s) { return s.inspectorsShown && s.unfoldedInspectors.count(section) > 0; };
}
StateRule listPaneIs(ListPane pane) {
  return [pane](S s) { return s.listPane == pane; };
}
StateRule bottomPaneIs(BottomPane pane) {
  return [pane](S s) { return s.bottomPane == pane; };
}
StateRule snapIs(EditorSnap mode) {
  return [mode](S s) { return s.snap == mode; };
}
StateRule displayThemeIs(DisplayTheme theme) {
  return [theme](S s) { return s.displayTheme == theme; };
}
StateRule layoutNamed(std::string name) {
  return [name = std::move(name)](S s) { return s.layoutName == name; };
}

}  // namespace tavrin::CommandRules
