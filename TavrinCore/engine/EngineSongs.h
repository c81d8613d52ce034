#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/rig/wire/RigSong.h"
#include "TavrinCore/setlist/BackupStore.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/timebase/CrossfadeLength.h"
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
  void installSong(Song song, const Path& folder, std::optional<int64_t> entryIndex = std::nullopt);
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

  // ---- The open setlist: writing it, pending saves, undo steps ----
  static constexpr double setlistSaveDelay = 1.0;
  static constexpr double layoutsWriteDelay = 1.0;
  static constexpr size_t undoStepLimit = 100;

  // Writes the open setlist to its file with a backup; the file written.
  // Throws SongFile::LoadError "No setlist file" without a setlist or file.
  Path storeSetlist();
  void scheduleSetlistSave();
  void flushSetlistSave();
  void scheduleLayoutsWrite();
  void flushLayoutsWrite();
  // Every change of the open setlist: `change` edits a working copy; loaded
  // songs follow their entries by id; written at once with autosave on, else
  // marked dirty; a named change that changed something is one undo step.
  void updateSetlist(const std::optional<std::string>& undo,
                     const std::function<void(Setlist&)>& change);
  void pushSetlistUndoStep(const std::optional<std::string>& name, const Setlist& before);
  // Points the entries that named the song file `from` at `to`, each in the
  // form (absolute or relative) it had.
  void repointEntries(const Path& from, const Path& to);
  void refreshSetlistDirty();

  // ---- Songs that left the setlist ----
  void noteLeftSetlist(LoadedSong& song, const std::vector<Uuid>& oldIDs, const Setlist& setlist,
                       bool log, std::optional<Uuid> entry);
  // The song whose entry was removed is done: the set continues where its
  // note says, or closes to the untitled song.
  void handleCurrentSongLeftSetlist();

  // ---- Opening songs and shows ----
  // A song folder on its own (the open show closes).
  void loadFolder(const Path& folder);
  // A song file on its own (the open show stays).
  void loadSongURL(const Path& file);
  void openSongFolder(const Path& folder, int64_t atFrame);
  void openSongFile(const Path& file);
  // A setlist file, or a show folder holding one; its first entry current.
  void loadSetlist(const Path& url);
  // Makes entry `index` current at `atFrame`; nothing without a show or entry.
  void reloadEntry(int64_t index, int64_t atFrame);
  // Loads entry `index` without making it current (the next song).
  std::shared_ptr<LoadedSong> readEntrySong(int64_t index, const TempoMatch& match);
  // Follows the entries' bookmarks: the moved entries, each with its index
  // and the entry as it was.
  std::vector<std::pair<int64_t, SetlistEntry>> resolveEntryBookmarks(Setlist& setlist,
                                                                      const Path& showFolder) const;

  // ---- Saving, discarding, reverting, reopening ----
  // Writes every song and the setlist it can; throws the first failure.
  void saveShow();
  void discardUnsavedChanges();
  bool canRevert(BackupStore::Point point) const;
  std::vector<Path> revertShow(BackupStore::Point point);
  void reopenFromDisk(bool keepingUnsaved, const std::optional<Path>& except);
  Path currentFileURL(const Path& recorded) const;

  // ---- Songs of setlist entries ----
  // The freshest song of an entry: loaded, held, else read from its file.
  std::optional<Song> entrySong(int64_t index);
  std::optional<Song> heldEntrySong(int64_t index) const;
  std::vector<std::string> entryPartNames(int64_t index);
  std::optional<CrossfadeLength> entryCrossfade(int64_t index);
  Song songForSaving() const;
  struct EntryPlace {
    Path folder;
    std::optional<Path> file;
  };
  static std::optional<EntryPlace> entrySongPlace(const SetlistEntry& entry,
                                                  const Path& showFolder);
  void convertLegacyCrossfades();

  // ---- Restaging and promoting ----
  // Stages the current song again (new configuration, same place): in place
  // and seamless while playing. A staging or seek the rings refuse stays
  // pending for the next poll.
  void restage(bool discontinuity);
  // The renderer plays `liveProgram`: that loaded song becomes current.
  void promoteNextSong(int64_t liveProgram);
  // Poll duty: promotion and a pending restage.
  void pollSongs(const TransportStatus& status);
  int64_t restageLeadFrames() const;
  // The configuration of the current song for the renderer (a new id each
  // call); the current song must exist.
  std::shared_ptr<const TransportConfig> currentConfig(bool discontinuity);
  void refreshGainsAndRoutes();
  static std::vector<StemExtraFile> mergeExtraFiles(const std::vector<StemExtraFile>& files,
                                                    bool keeping,
                                                    const std::vector<StemExtraFile>& old);
  // The current song in played time as the satellites draw it.
  std::optional<RigSong> rigSong() const;
  Song playedSong(const LoadedSong& loaded) const;
  std::optional<bool> restageAfterJump() const { return restageAfterJump_; }
  int64_t restagesInPlace() const { return restagesInPlace_; }
  int64_t inPlaceRestageTarget() const { return inPlaceRestageTarget_; }

  // ---- Matches and played lengths of entries ----
  // The planned tempo and key match of an entry (cached per entry).
  TempoMatch match(std::optional<int64_t> entry);
  double matchFactor(std::optional<int64_t> entry);
  // Empties the planned matches (the setlist or an entry's song changed).
  void forgetMatches();
  // How long an entry's song lasts as heard in this show; none when its
  // song cannot be read.
  std::optional<double> entryPlayedSeconds(int64_t index);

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
  struct CachedSong {
    Clock::TimePoint stamp;
    int64_t size = -1;
    Song song;
  };
  struct CachedNames {
    Clock::TimePoint stamp;
    std::vector<std::string> names;
  };

  void autosaveFired();
  void cancelAutosave();
  void cancelSetlistSave();
  // Reads a song file; a newer schema passes, anything else becomes
  // "Could not read <file>: <reason>".
  static Song readSong(const Path& file);
  // Installs `song` in a nested open titled by its name.
  void installNested(Song song, const Path& folder, const std::optional<Path>& url, int64_t frame,
                     std::optional<int64_t> entryIndex, std::optional<HeldSong> held);
  std::optional<HeldSong> takeHeld(const Path& folder);
  std::optional<Uuid> entryIDAt(const Setlist& setlist, std::optional<int64_t> index) const;
  std::string entryTitle(const SetlistEntry& entry) const { return entry.displayTitle(); }

  struct PendingRestage {
    int64_t stageID = 0;
    std::shared_ptr<const TransportConfig> config;
    int64_t postedAtCallbacks = 0;
  };

  std::optional<bool> restageAfterJump_;
  std::optional<int64_t> restageAfterJumpProgram_;
  std::optional<PendingRestage> pendingRestage_;
  int64_t restagesInPlace_ = 0;
  int64_t songEndsSeen_ = 0;
  int64_t inPlaceRestageTarget_ = -1;
  std::map<int64_t, TempoMatch> matchFactorCache_;
  std::map<std::string, CachedSong> entrySongCache_;
  std::map<std::string, CachedNames> partNamesCache_;
  std::optional<MainQueue::TimerId> setlistSaveTimer_;
  std::optional<MainQueue::TimerId> layoutsWriteTimer_;

  std::optional<Path> conversionFolder_;
  std::unique_ptr<BackupStore> backups_;
  std::optional<MainQueue::TimerId> autosaveTimer_;

 public:
  // Drops a pending debounced setlist save (a write elsewhere supersedes it).
  void cancelPendingSetlistSave() { cancelSetlistSave(); }
};

}  // namespace tavrin
