#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/setlist/BackupStore.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/transport/OpenProgressGate.h"

namespace tavrin {

// Songs on stage and the show they belong to: loading a song's tracks,
// making one current, staging and dropping the next, writing song files,
// holding edits of songs that left, autosave. The bodies are spread over one
// file per concern (EngineSongs.cpp: installing; EngineSongLoad.cpp: loading
// tracks; EngineSongWrite.cpp: writing and holding). Main thread only.
class EngineSongs : public EngineCollaborator {
 public:
  using Path = std::filesystem::path;

  static constexpr double autosaveDelay = 1.5;

  EngineSongs(MultitrackEngine& engine, EngineContext& context);
  ~EngineSongs();

  // ---- Installing and unloading ----

  // Makes the song current: the songs that leave are written or held, every
  // loaded song is unloaded, a new streamer is made at the output rate, the
  // song's tracks are loaded and staged at `frame`. Throws what loading or
  // starting the audio throws (see the notes in the body for what stays).
  void install(Song song, const Path& folder, const std::optional<Path>& url, int64_t frame,
               std::optional<int64_t> entryIndex, std::optional<HeldSong> held, bool keep,
               const TempoMatch& match);
  // Puts a song on stage from its folder; a song without playable tracks
  // gets one track per audio stem of the folder (the default song's tracks).
  void installSong(Song song, const Path& folder,
                   std::optional<int64_t> entryIndex = std::nullopt);
  // Re-installs the current song in place at `frame`; nothing without one.
  void reloadCurrentSong(int64_t frame);
  // Leaves every loaded song and shows an empty untitled song.
  void loadUntitledSong();
  void makeCurrent(const std::shared_ptr<LoadedSong>& song);
  void unloadSongs();
  // The songs of `opened`, then the current song when it is not among them.
  std::vector<std::shared_ptr<LoadedSong>> loadedSongs() const;
  void clearVamp();

  // ---- Loading tracks ----

  // Loads the song's playable tracks into a new program of `streamer` and
  // registers the loaded song in `opened`; it is not made current. Throws
  // SongFile::LoadError when a track file cannot be opened (nothing is
  // registered then) and conversion errors unchanged.
  std::shared_ptr<LoadedSong> loadSong(const Song& song, const Path& folder,
                                       const std::optional<Path>& url,
                                       std::optional<int64_t> entryIndex, StemStreamer& streamer,
                                       const std::optional<HeldSong>& held,
                                       const TempoMatch& match);
  static std::optional<LiveSpec> liveSpec(const Track& track, const WarpPlan& plan);
  std::vector<StemExtraFile> regionFiles(const WarpPlan::Layout& layout, const Track& track,
                                         const Path& folder,
                                         const std::vector<StemExtraFile>& extras, bool live);
  std::vector<StemExtraFile> regionFiles(const Track& track, const Path& folder,
                                         const std::vector<StemExtraFile>& extras,
                                         const WarpPlan* plan);
  std::shared_ptr<StemFile> openRegionFile(const std::string& path, const Path& folder,
                                           const WarpPlan::Conform* conform);
  Path makeConversionFolder();
  // Writes each slot's gain and output route of the song into the program.
  static void slotMix(const Song& song, const TrackSlots& slots, StemProgram& program);

  // ---- Dropping the staged next song ----

  // Drops the staged next song: unloaded (edits written or held), or retired
  // with `entryID` when the renderer may still chain into it. The retired
  // song, or none.
  std::shared_ptr<LoadedSong> discardNext(std::optional<Uuid> entryID = std::nullopt);
  // The loaded song a posted cross-song jump will land in; none here until
  // cross-song jumps exist.
  std::shared_ptr<LoadedSong> pendingCrossSongTarget() const;

  // ---- Writing songs and held edits ----

  // Save (no URL: in place) and Save As of the current song. Throws.
  void saveSong(const std::optional<Path>& to = std::nullopt);
  // Writes a loaded song (with `song` in its place when given); the file
  // written. Dirty flags are the caller's.
  Path storeSong(LoadedSong& loaded, const std::optional<Song>& song = std::nullopt);
  Path writeSongFile(const Song& song, const Path& folder, const std::optional<Path>& current,
                     bool inShow);
  // Writes one loaded song when it is dirty; logs the outcome.
  void autosaveCurrentSong(LoadedSong& loaded);
  Song songWithPluginStates(const LoadedSong& loaded) const;
  void holdUnsavedSong(LoadedSong& loaded);
  // Writes the current song (also clean with `forceCurrent`), the dirty
  // opened songs and the held songs; throws the first failure.
  void storeUnsavedSongs(bool forceCurrent);
  // Autosave or hold, as the setting says, for a dirty song that leaves.
  void leave(LoadedSong& loaded);
  void refreshDirty(LoadedSong& loaded);
  void refreshUnsavedChanges();
  void setAutosaveEnabled(bool enabled);
  // Runs the pending autosave now (the application calls it before quitting).
  void flushPendingSaves();
  // Applies an edit to the current song and marks it dirty (autosave timer).
  void updateSong(const std::function<void(Song&)>& change);

  // ---- Nested opens and their progress ----
  void beginOpen(const std::string& title, bool eager);
  void endOpen();
  void reportOpenStep(const std::string& detail, std::optional<double> fraction, bool slow);
  std::function<void(const OpenProgress&)> onOpenProgress;

  // ---- Facts ----
  // The key of a song folder in `heldSongs` and in folder comparisons: its
  // normalised absolute path.
  static std::string folderKey(const Path& folder);
  const LoadedSong* current() const { return context_.current.get(); }
  bool hasSong() const { return context_.current != nullptr; }
  // The show folder: the folder of the open setlist file, if any.
  std::optional<Path> showFolder() const;
  BackupStore& backups() { return *backups_; }
  // Uses another backup store (tests: a manual clock); the engine keeps it.
  void setBackups(std::unique_ptr<BackupStore> store) { backups_ = std::move(store); }
  // One pass of the stem reader when it runs by hand (EngineOptions).
  void runStemReader();
  void setSetlist(std::optional<Setlist> setlist);

 private:
  void autosaveFired();
  void cancelAutosave();

  std::optional<Path> conversionFolder_;
  std::unique_ptr<BackupStore> backups_;
  std::optional<MainQueue::TimerId> autosaveTimer_;
};

}  // namespace tavrin
