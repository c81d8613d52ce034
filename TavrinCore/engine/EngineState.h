#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TavrinCore/guide/GuideLead.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/players/StageMessage.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/song/OutputRouting.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/TrackMix.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/timebase/Quantization.h"
#include "TavrinCore/transport/TransportClock.h"

namespace tavrin {

// One playable track of a loaded song as the interface shows it; `id` is its
// slot. Rate, channels and length are the file's own, before any conversion.
struct TrackInfo {
  int64_t id = 0;
  Uuid trackID;
  std::string name;
  std::string displayPath;
  std::filesystem::path url;
  double sampleRate = 0.0;
  int64_t channels = 0;
  int64_t lengthFrames = 0;
  bool operator==(const TrackInfo&) const = default;
};

// The unsaved edits of a song that is no longer loaded, kept until Save.
struct HeldSong {
  Song song;
  std::optional<std::filesystem::path> url;
  Song saved;
  bool inShow = false;
  bool operator==(const HeldSong&) const = default;
};

// Where play goes on when a loaded song's entry was removed from the setlist.
struct LeftSetlist {
  std::optional<Uuid> continuation;
  bool continuationIsBefore = false;
  std::optional<Uuid> entry;
  bool operator==(const LeftSetlist&) const = default;
};

// The transposition of an entry's song that goes with a setlist undo step.
struct EntryTranspose {
  Uuid entry;
  int64_t from = 0;
  int64_t to = 0;
  bool operator==(const EntryTranspose&) const = default;
};

// One setlist undo (or redo) step: the whole setlist before the change.
struct SetlistUndoStep {
  Setlist setlist;
  std::string name;
  int64_t serial = 0;
  std::optional<EntryTranspose> transpose;
  bool operator==(const SetlistUndoStep&) const = default;
};

// Every stored value of the engine, grouped by concern, each at its starting
// value. The engine and its collaborators share one of these on the main
// thread; objects with threads or callbacks (renderer, streamer, sync, graph)
// are owned by the collaborators, not kept here.
struct EngineState {
  // The clock of a new engine and of its renderer: 48 kHz, stopped, anchored
  // at 0, on the maps of a new untitled song.
  static TransportClock initialClock() {
    return TransportClock::idle(48000.0, TempoMap(), TimecodeDomain::defaultDomain());
  }

  // ---- Song and tracks on show ----
  bool isPlaying = false;
  Song song = Song::make(Uuid::random(), "Untitled");
  std::optional<std::filesystem::path> songFolder;
  std::optional<std::filesystem::path> songURL;
  std::vector<TrackRoute> trackRoutes;
  std::vector<TrackInfo> trackInfos;
  bool isStressRunning = false;

  // ---- Output and input devices, graph facts ----
  double deviceSampleRate = 0.0;
  int64_t deviceOutputChannels = 0;
  int64_t deviceTotalOutputChannels = 0;
  int64_t graphOutputChannels = 2;
  std::optional<int64_t> ltcDeviceChannel;
  std::vector<double> deviceSampleRates;
  std::string deviceName;
  int64_t ioBufferFrames = 0;
  std::optional<int64_t> preferredIOBufferFrames;
  int64_t deviceInputChannels = 0;
  std::string inputDeviceName;
  std::optional<std::string> outputDeviceUID;
  bool pinnedDevicePresent = true;
  double outputLatencySeconds = 0.0;
  double outputSampleRate = 48000.0;
  // An offline render stands in for the device: its rate and channels.
  std::optional<double> offlineSampleRate;
  std::optional<int64_t> offlineOutputChannels;

  // ---- Click ----
  bool metronomeEnabled = false;
  float metronomeLevel = 0.6f;
  OutputRouting clickRouting = OutputRouting::deviceChannels(0, 2);

  // ---- Spoken guide ----
  bool guideEnabled = false;
  double guideLevelDb = 0.0;
  GuideLead guideLead = GuideLead::bar;
  std::optional<OutputRouting> guideRouting;
  int64_t nextGuideID = 1;

  // ---- Sound check ----
  bool soundCheckAdvances = true;
  int64_t nextSoundCheckID = 1;
  int64_t soundCheckAskedSample = 0;
  int64_t soundCheckGapEnd = 0;
  std::optional<uint32_t> soundCheckMessage;

  // ---- Keyboard sound ----
  bool keyboardSoundEnabled = true;
  bool keyboardSoundArmed = false;
  double keyboardSoundLevelDb = 0.0;
  bool keyboardSoundSuspended = false;
  OutputRouting keyboardSoundRouting = OutputRouting::deviceChannels(0, 2);

  // ---- Quantization ----
  Quantization launchQuantization = Quantization::off();
  Quantization landQuantization = Quantization::off();
  Quantization showQuantization = Quantization::off();
  bool songQuantizationActive = false;

  // ---- Transport clock and sync ----
  TransportClock transportClock = initialClock();
  int64_t lateChaseActions = 0;

  // ---- Show, setlist and stage messages ----
  std::optional<Setlist> setlist;
  std::optional<std::filesystem::path> setlistURL;
  std::optional<StageMessage> stageMessage;
  uint32_t stageMessageSequence = 0;  // set at construction from the time of day
  int64_t setStartHostNs = 0;
  std::optional<std::pair<Uuid, int64_t>> messageExpiry;
  std::optional<int64_t> currentEntryIndex;
  std::optional<int64_t> pendingEntryIndex;
  int64_t songEndsReached = 0;
  int64_t chainSwitches = 0;
  std::optional<Uuid> vampPartID;
  std::optional<std::pair<int64_t, int64_t>> repeatRange;
  std::optional<int64_t> vampCount;
  int64_t vampLoops = 0;
  bool loopEntered = false;
  int64_t markersFired = 0;
  std::optional<std::string> lastMarkerLabel;
  std::optional<std::string> armedEventLabel;
  std::optional<Uuid> armedMarkerID;
  std::optional<Uuid> armedPartEndID;
  std::vector<double> setLengths;
  std::vector<double> setOverlaps;
  // Loops and fired events while the show plays.
  std::optional<std::pair<int64_t, int64_t>> cycleRange;  // closed tick range
  bool cycleEnabled = false;
  int64_t cycleLoops = 0;
  int64_t partEndsFired = 0;
  std::optional<int64_t> lastFiniteVampCount;

  // ---- Saving, opening and held edits ----
  bool autosaveEnabled = true;
  bool hasUnsavedChanges = false;
  // Keyed by the song folder's normalised path.
  std::map<std::string, HeldSong> heldSongs;
  bool setlistDirty = false;
  std::optional<Setlist> savedSetlist;
  int64_t entrySongDecodes = 0;
  std::vector<SetlistUndoStep> setlistUndoSteps;
  std::vector<SetlistUndoStep> setlistRedoSteps;
  int64_t openDepth = 0;
  std::string openTitle;
  bool openEager = false;

  // ---- Audio graph, renderer and mix ----
  bool tapInstalled = false;
  int64_t nextConfigID = 1;
  int64_t nextMixID = 1;
  std::map<Uuid, std::pair<bool, bool>> trackFlags;  // muted, soloed

  // ---- Plug-ins, previews and auditions ----
  bool pluginsSuspended = false;
  std::map<Uuid, std::string> pluginIssues;
  bool regionPreviewActive = false;
  int64_t regionPreviews = 0;

  // ---- Timecode plan ----
  std::optional<TimecodeDomain> showTimecode;
  std::vector<TimecodeDomain> planDomains;
  bool timecodePlanDirty = true;

  // ---- Sample-rate switching ----
  bool isSwitchingRate = false;

  // ---- Panics ----
  int64_t panics = 0;
  int64_t midiPanics = 0;
};

}  // namespace tavrin
