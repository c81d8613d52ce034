#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/engine/EngineLog.h"
#include "TavrinCore/engine/EngineState.h"
#include "TavrinCore/guide/GuideSpeaker.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/midi/MIDISystem.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/TempoMatch.h"
#include "TavrinCore/song/TrackSlots.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/transport/TransportRenderer.h"
#include "TavrinCore/warp/WarpPlan.h"

namespace tavrin {

// How a new engine is made.
struct EngineOptions {
  // Stamps log lines; the local time of day when not given.
  std::function<std::string()> timeOfDay;
  // First stage-message sequence; from the time of day when not given.
  std::optional<uint32_t> stageMessageSequence;
  // Tests run the stem reader's passes themselves (runStemReader()) instead
  // of its thread, so what is staged when is up to them.
  bool manualStemReader = false;
  // The MIDI system the sync output and input are made in; the process's
  // own (MIDISystem::shared()) when not given.
  MIDISystem* midi = nullptr;
  // Speaks the guide's words; the system's speech synthesiser when not given.
  // Tests pass a speaker of their own and make the voice synchronous.
  std::shared_ptr<GuideSpeaker> guideSpeaker{};
  bool guideSynchronous = false;
};

// A loaded song: its tracks registered as one program of the streamer. One
// object per loaded song, shared between `current`, `next`, `opened` and the
// retired songs.
struct LoadedSong {
  Song song;
  // The song as last read or written; edits are what `song` differs in.
  Song savedSong;
  std::filesystem::path folder;
  std::optional<std::filesystem::path> url;
  std::shared_ptr<StemProgram> program;
  TrackSlots slots{std::vector<Uuid>{}};
  std::vector<TrackInfo> infos;
  int64_t longestFrames = 0;
  std::optional<int64_t> entryIndex;
  bool isDirty = false;
  bool pluginStatesDirty = false;
  bool restageWhenLive = false;
  std::optional<LeftSetlist> leftSetlist;
  std::optional<WarpPlan> plan;
  TempoMatch match;
  bool live = false;
  // Per slot: the frames the slot streams at the output rate.
  std::vector<int64_t> streamFrames;
  // Per slot: the key of the file the slot plays as its own.
  std::vector<std::string> ownKeys;
};

// A song that left by a chain, kept until the renderer is done with it.
struct RetiredSong {
  std::shared_ptr<LoadedSong> song;
  uint64_t chainStageID = 0;
  std::optional<Uuid> entryID;
};

// What the engine's collaborators share: the clock and queue it was made
// with, its stored values, its log, and the realtime objects every concern
// talks to (the renderer and the stem streamer). Objects with threads of
// their own (graph, sync) belong to the collaborator of that concern.
// Main thread only.
struct EngineContext {
  EngineContext(const HostClock& clock, MainQueue& queue, EngineOptions options);

  const HostClock& clock;
  MainQueue& queue;
  EngineOptions options;
  EngineState state;
  EngineLog log;
  std::unique_ptr<TransportRenderer> renderer;
  // Made with the first song; stopped before the renderer goes.
  std::unique_ptr<StemStreamer> streamer;
  // The song the stage shows and plays; none before the first install.
  std::shared_ptr<LoadedSong> current;
  // The song staged to come after it.
  std::shared_ptr<LoadedSong> next;
  // Every loaded song, by its stem program's id.
  std::map<int64_t, std::shared_ptr<LoadedSong>> opened;
  std::vector<RetiredSong> retiredSongs;

  // Appends a line, then the stem reader's pending errors.
  void appendLog(const std::string& message);
};

}  // namespace tavrin
