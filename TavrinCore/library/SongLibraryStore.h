#pragma once

// Owns the application's song library: reads it from "library.json" at
// creation, publishes it and the set of songs whose folders are missing, runs
// the library's operations for the engine and the commands, and writes the
// file after each change (at once, or debounced by half a second and off the
// main thread once writesInBackground is on).
//
// Main thread only, except the writes on the "SongLibraryStore.write" queue
// and the background reading of song facts, which only read files.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "TavrinCore/library/SongLibrary.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/Published.h"
#include "TavrinCore/platform/SerialQueue.h"

namespace tavrin {

struct Setlist;
struct Song;

class SongLibraryStore {
 public:
  using Path = std::filesystem::path;
  static constexpr double writeDelaySeconds = 0.5;

  // "library.json" in $TAVRIN_DATA_HOME, else in $XDG_DATA_HOME/Tavrin, else
  // in ~/.local/share/Tavrin.
  static Path defaultURL();

  SongLibraryStore(std::optional<Path> fileURL, MainQueue& mainQueue, const Clock& clock);
  ~SongLibraryStore();
  SongLibraryStore(const SongLibraryStore&) = delete;
  SongLibraryStore& operator=(const SongLibraryStore&) = delete;

  Published<SongLibrary>& library() { return library_; }
  Published<std::set<Uuid>>& missing() { return missing_; }
  const std::optional<Path>& fileURL() const { return fileURL_; }

  bool readsInBackground = false;
  bool writesInBackground = false;
  // Where write failures go; the system log unless a test listens.
  std::function<void(std::string_view)> log;

  void noteShow(const Setlist& setlist, const Path& setlistURL);
  void noteSaved(const Path& folder, const Song& song, const Path& file,
                 const std::optional<Path>& show);
  void notePlayed(const Path& folder, const Path& show, const std::string& showName);
  std::vector<Uuid> addFolders(const std::vector<Path>& urls);
  void remove(const std::set<Uuid>& ids);
  void move(const Uuid& id, const Path& to);
  void refreshPresence();
  // Returns once the file holds every change made before the call.
  void flush();
  // Blocks until facts being read in the background have been handed to the
  // main queue (tests; the application never waits for them).
  void waitForBackgroundReads() { factsQueue_.waitUntilIdle(); }
  // Finished writes (tests count them).
  int writesDone() const { return writesDone_->load(); }

  static std::vector<Path> folders(const Setlist& setlist, const Path& setlistURL);
  static bool needsFacts(const Path& folder, const SongLibrary& library);

 private:
  using FactsTable = std::vector<std::pair<std::string, SongLibrary::Facts>>;
  void commit(SongLibrary changed);
  void scheduleWrite();
  void queueWrite(SongLibrary value, Path file);
  void applyShow(const std::vector<Path>& folders, const std::string& path, const std::string& name,
                 SongLibrary::Date date, const FactsTable& table);

  std::optional<Path> fileURL_;
  MainQueue& mainQueue_;
  const Clock& clock_;
  Published<SongLibrary> library_;
  Published<std::set<Uuid>> missing_;
  bool writeScheduled_ = false;
  // Set when an unreadable file could not be set aside: writing would
  // replace it with an empty library, so this run writes nothing.
  bool writesBlocked_ = false;
  std::optional<MainQueue::TimerId> writeTimer_;
  std::shared_ptr<std::atomic<int>> writesDone_ = std::make_shared<std::atomic<int>>(0);
  // Lets jobs that outlive a call (delayed write, background facts) see
  // whether the store still exists.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  SerialQueue factsQueue_{"SongLibraryStore.facts"};
  SerialQueue queue_{"SongLibraryStore.write"};
};

}  // namespace tavrin
