#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TavrinCore/commands/CommandStateTypes.h"
#include "TavrinCore/commands/CommandVocabulary.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/PartEndSongs.h"
#include "TavrinCore/timebase/Quantization.h"

namespace tavrin {

// Everything the availability and check-mark rules read about the
// application at one moment. Never kept up to date field by field: the
// command state cache builds a fresh one from its sources. The defaults are
// the state with nothing loaded, nothing selected and the panes as shipped.
struct CommandState {
  bool hasSong = false;                                   // 0
  bool hasSetlist = false;                                // 1
  bool hasParts = false;                                  // 2
  bool isPlaying = false;                                 // 3
  bool clickOn = false;                                   // 4
  bool guideOn = false;                                   // 5
  bool vampOn = false;                                    // 6
  bool cycleOn = false;                                   // 7
  bool cycleRangeSet = false;                             // 8
  int64_t countInBars = 0;                                // 9
  bool liveCrossfadeOn = false;                           // 10
  int64_t liveCrossfadeBars = 4;                          // 11
  TempoReturnState tempoReturn = TempoReturnState::none;  // 12
  std::optional<Uuid> vampPartID;                         // 13
  std::optional<LoopProgress> vampProgress;               // 14
  Quantization quantization = Quantization::bar();        // 15
  bool songQuantize = false;                              // 16
  bool jumpWaiting = false;                               // 17
  bool gestureInProgress = false;                         // 18
  bool editorPresent = false;                             // 19
  std::optional<SelectionKind> selection;                 // 20
  int64_t selectionCount = 0;                             // 21
  bool selectionLocked = false;                           // 22
  bool lyricLineSelected = false;                         // 23
  int64_t splittableCount = 0;                            // 24
  bool selectedLane = false;                              // 25
  bool selectedLaneRemovable = false;                     // 26
  bool selectedLaneRenamable = false;                     // 27
  bool selectedLaneIsTrack = false;                       // 28
  int64_t selectedRowCount = 0;                           // 29
  KeyFocus keyFocus = KeyFocus::lanes;                    // 30
  int64_t setlistEntryCount = 0;                          // 31
  int64_t setlistSelectionCount = 0;                      // 32
  bool hasNextSetlistEntry = true;                        // 33
  PartEndSongs partEndSongs = PartEndSongs::none();       // 34
  bool rowFocus = false;                                  // 35
  int64_t rowRegionCount = 0;                             // 36
  std::optional<ListPane> focusedList;                    // 37
  int64_t listRowCount = 0;                               // 38
  int64_t listSelectionCount = 0;                         // 39
  bool listSelectionLocked = false;                       // 40
  bool playersFocused = false;                            // 41
  int64_t playerCount = 0;                                // 42
  int64_t playerSelectionCount = 0;                       // 43
  std::optional<std::string> removePlayersTitle;          // 44
  bool libraryFocused = false;                            // 45
  int64_t libraryRowCount = 0;                            // 46
  int64_t librarySelectionCount = 0;                      // 47
  bool scoresFocused = false;                             // 48
  int64_t scoreCount = 0;                                 // 49
  bool scoreBarsOn = false;                               // 50
  bool scoreFollowsPlayer = true;                         // 51
  bool scoreBarsAvailable = false;                        // 52
  bool scoreBarlineSelected = false;                      // 53
  bool scoreAnchorSelected = false;                       // 54
  bool scoreHasBarCorrections = false;                    // 55
  std::set<Uuid> scoreLanesWithBarCorrections;            // 56
  bool canUngroup = false;                                // 57
  std::optional<std::string> removeRowsTitle;             // 58
  bool canUndo = false;                                   // 59
  bool canRedo = false;                                   // 60
  bool clipboardEmpty = true;                             // 61
  bool anySolo = false;                                   // 62
  bool hasSecondaryChords = false;                        // 63
  bool followOn = false;                                  // 64
  bool timecodeRuler = false;                             // 65
  bool stripCompact = false;                              // 66
  bool masterCollapsed = false;                           // 67
  std::vector<MasterRow> masterRows;                      // 68
  bool hideEmptyMasterRows = false;                       // 69
  EditorSnap snap = EditorSnap::smart;                    // 70
  bool gainLinesOn = false;                               // 71
  DisplayTheme displayTheme = DisplayTheme::dark;         // 72
  bool textApplyAvailable = false;                        // 73
  bool isTyping = false;                                  // 74
  std::vector<std::string> setlistTitles;                 // 75
  std::vector<std::string> partNames;                     // 76
  bool allTracksLocked = false;                           // 77
  bool allMasterLocked = false;                           // 78
  bool controlBarIsDefault = true;                        // 79
  bool inspectorsShown = true;                            // 80
  bool listsShown = true;                                 // 81
  bool bottomShown = false;                               // 82
  std::set<InspectorSection> unfoldedInspectors{InspectorSection::setlist, InspectorSection::song,
                                                InspectorSection::track,
                                                InspectorSection::region};  // 83
  ListPane listPane = ListPane::parts;                                      // 84
  BottomPane bottomPane = BottomPane::mixer;                                // 85
  bool playerSelected = false;                                              // 86
  bool performanceOn = false;                                               // 87
  std::string layoutName = "Show";                                          // 88
  std::vector<std::string> customLayoutNames;                               // 89
  bool layoutChanged = false;                                               // 90
  PerformanceKeys performanceKeys = PerformanceKeys::all;                   // 91
  bool mixerMaximised = false;                                              // 92
  bool stageMaximised = false;                                              // 93
  bool stageShown = false;                                                  // 94
  bool hasChordScores = false;                                              // 95
  bool recordingChords = false;                                             // 96
  bool tapMode = false;                                                     // 97
  bool hasBeatMap = false;                                                  // 98
  bool beatsLocked = false;                                                 // 99
  bool beatSelected = false;                                                // 100
  bool beatsRowSelected = false;                                            // 101
  bool keyboardSoundOn = true;                                              // 102
  bool canAddFXChannel = false;                                             // 103
  std::vector<std::string> recentDocuments;                                 // 104
  bool autosaveOn = true;                                                   // 105
  bool canRevertLastSaved = false;                                          // 106
  bool canRevertLastOpened = false;                                         // 107
  ChaseSource syncInSource = ChaseSource::off;                              // 108
  bool helpPaneShown = true;                                                // 109
  std::set<int64_t> keySlotsUsed;                                           // 110
  bool stageMessageActive = false;                                          // 111
  bool setClockRunning = false;                                             // 112
  bool soundCheckRunning = false;                                           // 113
  bool setlistMenuTarget = false;                                           // 114
  bool setlistMenuMatchTempo = false;                                       // 115
  bool setlistMenuMatchKey = false;                                         // 116

  bool operator==(const CommandState&) const = default;
};

}  // namespace tavrin
