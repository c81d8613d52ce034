// Songs on stage: installing one as the current song, reloading it,
// unloading, the untitled song, and dropping the staged next song.
#include <fmt/format.h>

#include <algorithm>

#include "TavrinCore/engine/EngineSongs.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/ProcessSignals.h"
#include "TavrinCore/platform/TimeZone.h"
#include "TavrinCore/song/SongFile.h"
#include "TavrinCore/song/TextLane.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// Folders compare as normalised absolute paths (a trailing separator or a
// "." step does not make another folder).
std::string folderKey(const fs::path& folder) {
  std::error_code error;
  fs::path absolute = fs::absolute(folder, error);
  if (error) absolute = folder;
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

// Backups of a new engine: one a minute per document, the newest fifty kept.
EngineSongs::EngineSongs(MultitrackEngine& engine, EngineContext& context)
    : EngineCollaborator(engine, context),
      backups_(
          std::make_unique<BackupStore>(60.0, 50, SystemClock::shared(), TimeZone::current())) {
  // A full disk or a size limit fails one write; it never ends the show.
  ignoreFileSizeSignal();
}

EngineSongs::~EngineSongs() {
  cancelAutosave();
}

std::string EngineSongs::folderKey(const Path& folder) {
  return tavrin::folderKey(folder);
}

void EngineSongs::install(Song song, const Path& folder, const std::optional<Path>& url,
                          int64_t frame, std::optional<int64_t> entryIndex,
                          std::optional<HeldSong> held, bool keep, const TempoMatch& match) {
  if (state_.isPlaying) engine_.transport().stop();

  // The same song in the same folder keeps its unsaved state across the
  // install; anything else leaves by the leaving rule.
  struct Kept {
    Song savedSong;
    bool pluginStatesDirty = false;
    std::optional<LeftSetlist> leftSetlist;
  };
  std::optional<Kept> kept;
  const std::shared_ptr<LoadedSong> outgoing = context_.current;
  if (keep && outgoing && outgoing->song.id == song.id &&
      folderKey(outgoing->folder) == folderKey(folder)) {
    kept = Kept{outgoing->savedSong, outgoing->pluginStatesDirty, outgoing->leftSetlist};
  }
  for (const auto& loaded : loadedSongs()) {
    if (kept && loaded == outgoing) continue;
    if (loaded->isDirty) leave(*loaded);
  }
  unloadSongs();

  if (state_.offlineSampleRate) {
    state_.outputSampleRate = *state_.offlineSampleRate;
  } else if (state_.deviceSampleRate > 0.0) {
    state_.outputSampleRate = state_.deviceSampleRate;
  }
  context_.streamer = std::make_unique<StemStreamer>(state_.outputSampleRate);

  std::shared_ptr<LoadedSong> loaded;
  try {
    loaded = loadSong(song, folder, url, entryIndex, *context_.streamer, held, match);
  } catch (...) {
    // The songs that left are saved or held; the stage holds nothing now.
    refreshUnsavedChanges();
    throw;
  }
  if (kept) {
    loaded->savedSong = kept->savedSong;
    loaded->pluginStatesDirty = kept->pluginStatesDirty;
    loaded->isDirty = kept->pluginStatesDirty || !(loaded->song == kept->savedSong);
    loaded->leftSetlist = kept->leftSetlist;
  }

  context_.renderer->attach(context_.streamer.get());
  makeCurrent(loaded);
  songEndsSeen_ = context_.renderer->readStatus().songEnds;
  context_.renderer->clickGain.store(state_.metronomeEnabled ? state_.metronomeLevel : 0.0f);
  engine_.transport().setStoppedSongFrame(frame);

  if (!context_.options.manualStemReader) context_.streamer->start();
  reportOpenStep(texts::engine::kStartingAudio, 0.95, true);
  try {
    engine_.graph().startEngine();
  } catch (...) {
    refreshUnsavedChanges();
    throw;
  }
  engine_.transport().stageSeek(*loaded, frame);

  const std::string source = loaded->url
                                 ? fmt::format(fmt::runtime(texts::engine::kLoadedFromSong),
                                               loaded->url->filename().string())
                                 : fmt::format(fmt::runtime(texts::engine::kLoadedFromFolder),
                                               loaded->folder.filename().string());
  std::string suffix;
  if (state_.graphOutputChannels < state_.deviceTotalOutputChannels)
    suffix = fmt::format(fmt::runtime(texts::engine::kFirstStreamOnly),
                         state_.deviceTotalOutputChannels);
  context_.appendLog(fmt::format(fmt::runtime(texts::engine::kLoadedTracks), loaded->infos.size(),
                                 source, timemath::roundedInt64(state_.outputSampleRate),
                                 state_.ioBufferFrames, state_.graphOutputChannels, suffix));
  engine_.arming().rearm();
  engine_.stage().rebuildGuideTables();
  engine_.sync().updateSyncInContext();
  refreshUnsavedChanges();
}

void EngineSongs::installSong(Song song, const Path& folder, std::optional<int64_t> entryIndex) {
  if (song.playableTracks().empty()) {
    Song stems = SongFile::defaultSong(folder, song.name);
    if (stems.playableTracks().empty())
      throw Error(fmt::format(fmt::runtime(texts::engine::kNoStems), folder.string()));
    song.tracks = std::move(stems.tracks);
  }
  install(std::move(song), folder, std::nullopt, 0, entryIndex, std::nullopt, false,
          TempoMatch::none());
}

void EngineSongs::reloadCurrentSong(int64_t frame) {
  const std::shared_ptr<LoadedSong> loaded = context_.current;
  if (!loaded) return;
  Song song = loaded->song;
  const Path folder = loaded->folder;
  const std::optional<Path> url = loaded->url;
  const std::optional<int64_t> entryIndex = loaded->entryIndex;
  const TempoMatch match = loaded->match;
  beginOpen(fmt::format(fmt::runtime(texts::engine::kReloadingTitle), song.name), false);
  try {
    install(std::move(song), folder, url, frame, entryIndex, std::nullopt, true, match);
  } catch (...) {
    endOpen();
    throw;
  }
  endOpen();
}

void EngineSongs::loadUntitledSong() {
  if (state_.isPlaying || engine_.transport().isCountingIn()) engine_.transport().stop();
  for (const auto& loaded : loadedSongs())
    if (loaded->isDirty) leave(*loaded);
  unloadSongs();
  state_.song = Song::make(Uuid::random(), texts::engine::kUntitledSong);
  state_.songFolder.reset();
  state_.songURL.reset();
  state_.currentEntryIndex.reset();
  state_.pendingEntryIndex.reset();
  engine_.transport().setStoppedSongFrame(0);
  refreshUnsavedChanges();
}

void EngineSongs::makeCurrent(const std::shared_ptr<LoadedSong>& song) {
  context_.current = song;
  state_.song = song->song;
  state_.songFolder = song->folder;
  state_.songURL = song->url;
  state_.trackInfos = song->infos;
  state_.currentEntryIndex = song->entryIndex;
  if (state_.pendingEntryIndex == song->entryIndex) state_.pendingEntryIndex.reset();
  EngineSettings::applySongQuantization(state_, song->song.quantize);
  if (song->program) slotMix(song->song, song->slots, *song->program);
  state_.trackRoutes = song->song.resolveRouting();
}

void EngineSongs::unloadSongs() {
  // No callback may run the renderer while its streamer changes.
  engine_.graph().stopAudio();
  if (context_.streamer) {
    context_.streamer->stop();
    context_.renderer->attach(nullptr);
    context_.streamer.reset();
  }
  state_.trackInfos.clear();
  context_.current.reset();
  context_.next.reset();
  context_.opened.clear();
  context_.retiredSongs.clear();
  state_.armedEventLabel.reset();
  state_.armedMarkerID.reset();
  state_.armedPartEndID.reset();
  engine_.arming().clearArmedStaging();
  clearVamp();
  EngineSettings::applySongQuantization(state_, std::nullopt);
}

std::vector<std::shared_ptr<LoadedSong>> EngineSongs::loadedSongs() const {
  std::vector<std::shared_ptr<LoadedSong>> songs;
  for (const auto& [key, loaded] : context_.opened) songs.push_back(loaded);
  if (context_.current && std::find(songs.begin(), songs.end(), context_.current) == songs.end())
    songs.push_back(context_.current);
  return songs;
}

void EngineSongs::clearVamp() {
  state_.vampPartID.reset();
  state_.repeatRange.reset();
  state_.vampCount.reset();
  state_.vampLoops = 0;
  state_.loopEntered = false;
}

std::shared_ptr<LoadedSong> EngineSongs::pendingCrossSongTarget() const {
  return nullptr;
}

std::shared_ptr<LoadedSong> EngineSongs::discardNext(std::optional<Uuid> entryID) {
  if (!context_.next) return nullptr;
  const std::shared_ptr<LoadedSong> next = context_.next;
  context_.next.reset();
  if (pendingCrossSongTarget() == next) return nullptr;
  const int64_t key = next->program ? next->program->id : -1;
  const auto found = context_.opened.find(key);
  if (found == context_.opened.end() || found->second != next) return nullptr;
  if (next == context_.current) return nullptr;

  const EngineArming& arming = engine_.arming();
  const auto& stagingKey = arming.armedStagingKey();
  if (stagingKey && stagingKey->first == key && arming.armedChainStageID() != 0) {
    // Armed as the chain target: the renderer may still switch to it, so it
    // stays loaded until the renderer lets that stage go.
    if (!entryID && next->entryIndex && state_.setlist && *next->entryIndex >= 0 &&
        *next->entryIndex < static_cast<int64_t>(state_.setlist->entries.size()))
      entryID = state_.setlist->entries[static_cast<size_t>(*next->entryIndex)].id;
    if (next->isDirty) leave(*next);
    next->entryIndex.reset();
    context_.retiredSongs.push_back(
        RetiredSong{next, static_cast<uint64_t>(arming.armedChainStageID()), entryID});
    return next;
  }
  if (next->isDirty) leave(*next);
  context_.opened.erase(found);
  if (context_.streamer && next->program) context_.streamer->removeProgram(next->program.get());
  return nullptr;
}

std::optional<fs::path> EngineSongs::showFolder() const {
  if (!state_.setlistURL) return std::nullopt;
  return state_.setlistURL->parent_path();
}

void EngineSongs::runStemReader() {
  if (context_.streamer) context_.streamer->runOnce();
}

void EngineSongs::setSetlist(std::optional<Setlist> setlist) {
  state_.setlist = std::move(setlist);
  if (context_.current) engine_.arming().rearm();
  engine_.sync().updateSyncInContext();
}

void EngineSongs::beginOpen(const std::string& title, bool eager) {
  state_.openDepth += 1;
  if (state_.openDepth != 1) return;
  state_.openTitle = title;
  state_.openEager = eager;
  if (onOpenProgress)
    onOpenProgress(OpenProgress{OpenProgress::Kind::begin, title, "", std::nullopt, false});
}

void EngineSongs::endOpen() {
  if (state_.openDepth <= 0) return;
  state_.openDepth -= 1;
  if (state_.openDepth == 0 && onOpenProgress)
    onOpenProgress(
        OpenProgress{OpenProgress::Kind::end, state_.openTitle, "", std::nullopt, false});
}

void EngineSongs::reportOpenStep(const std::string& detail, std::optional<double> fraction,
                                 bool slow) {
  if (state_.openDepth < 1 || !onOpenProgress) return;
  onOpenProgress(OpenProgress{OpenProgress::Kind::step, state_.openTitle, detail, fraction,
                              slow && state_.openEager});
}

}  // namespace tavrin
