// The show: writing the open setlist, pending saves, setlist changes and
// their undo steps, songs that left the setlist, opening songs and shows,
// saving, discarding, reverting and reopening.
#include <fmt/format.h>

#include <algorithm>

#include "TavrinCore/engine/EngineSongs.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/engine/UndoClock.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/FileSystem.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/setlist/SetlistRemoval.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {

namespace fs = std::filesystem;
namespace T = texts::engine;

namespace {

std::vector<Uuid> entryIDs(const Setlist& setlist) {
  std::vector<Uuid> ids;
  for (const auto& entry : setlist.entries) ids.push_back(entry.id);
  return ids;
}

std::optional<int64_t> indexOf(const Setlist& setlist, const std::optional<Uuid>& id) {
  if (!id) return std::nullopt;
  for (size_t i = 0; i < setlist.entries.size(); ++i)
    if (setlist.entries[i].id == *id) return static_cast<int64_t>(i);
  return std::nullopt;
}

bool sameSetlist(const std::optional<Setlist>& a, const std::optional<Setlist>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

// Where an entry's song lies: an absolute path, or one under the show folder.
fs::path entryLocation(const SetlistEntry& entry, const fs::path& showFolder) {
  if (!entry.path.empty() && entry.path.front() == '/') return fs::path(entry.path);
  return showFolder / entry.path;
}

}  // namespace

// ---- Writing the open setlist and pending saves ----

fs::path EngineSongs::storeSetlist() {
  if (!state_.setlist || !state_.setlistURL) throw SongFile::LoadError(T::kNoSetlistFile);
  cancelSetlistSave();
  const Setlist written = *state_.setlist;
  const Path url =
      ShowFiles::writeSetlist(written, *state_.setlistURL, backups_.get(),
                              [this](const std::string& line) { context_.appendLog(line); });
  if (url != *state_.setlistURL) state_.setlistURL = url;
  state_.savedSetlist = written;
  state_.setlistDirty = false;
  refreshUnsavedChanges();
  return url;
}

void EngineSongs::cancelSetlistSave() {
  if (setlistSaveTimer_) context_.queue.cancel(*setlistSaveTimer_);
  setlistSaveTimer_.reset();
}

void EngineSongs::scheduleSetlistSave() {
  cancelSetlistSave();
  std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
  setlistSaveTimer_ = context_.queue.after(setlistSaveDelay, [weak] {
    if (auto engine = weak.lock()) engine->songs().flushSetlistSave();
  });
}

void EngineSongs::flushSetlistSave() {
  if (!setlistSaveTimer_) return;
  cancelSetlistSave();
  try {
    storeSetlist();
  } catch (const std::exception& error) {
    context_.appendLog(fmt::format(fmt::runtime(T::kSetlistAutosaveFailed), error.what()));
  }
}

void EngineSongs::scheduleLayoutsWrite() {
  if (layoutsWriteTimer_) context_.queue.cancel(*layoutsWriteTimer_);
  std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
  layoutsWriteTimer_ = context_.queue.after(layoutsWriteDelay, [weak] {
    if (auto engine = weak.lock()) engine->songs().flushLayoutsWrite();
  });
}

void EngineSongs::flushLayoutsWrite() {
  if (!layoutsWriteTimer_) return;
  context_.queue.cancel(*layoutsWriteTimer_);
  layoutsWriteTimer_.reset();
  if (!state_.savedSetlist || !state_.setlistURL) return;
  try {
    writeFileAtomically(*state_.setlistURL, SetlistFile::encoded(*state_.savedSetlist));
  } catch (const std::exception& error) {
    context_.appendLog(fmt::format(fmt::runtime(T::kLayoutsNotWritten), error.what()));
  }
}

void EngineSongs::refreshSetlistDirty() {
  state_.setlistDirty = !sameSetlist(state_.setlist, state_.savedSetlist);
  refreshUnsavedChanges();
}

// ---- Setlist changes and undo steps ----

void EngineSongs::pushSetlistUndoStep(const std::optional<std::string>& name,
                                      const Setlist& before) {
  if (!name || !state_.setlist || *state_.setlist == before) return;
  state_.setlistUndoSteps.push_back(SetlistUndoStep{before, *name, UndoClock::next(), {}});
  while (state_.setlistUndoSteps.size() > undoStepLimit)
    state_.setlistUndoSteps.erase(state_.setlistUndoSteps.begin());
  state_.setlistRedoSteps.clear();
}

std::optional<Uuid> EngineSongs::entryIDAt(const Setlist& setlist,
                                           std::optional<int64_t> index) const {
  if (!index || *index < 0 || *index >= static_cast<int64_t>(setlist.entries.size()))
    return std::nullopt;
  return setlist.entries[static_cast<size_t>(*index)].id;
}

void EngineSongs::updateSetlist(const std::optional<std::string>& undo,
                                const std::function<void(Setlist&)>& change) {
  if (!state_.setlist) return;
  const Setlist before = *state_.setlist;
  const std::vector<Uuid> oldIDs = entryIDs(before);
  const std::shared_ptr<LoadedSong> current = context_.current;
  const std::shared_ptr<LoadedSong> next = context_.next;
  const std::optional<Uuid> currentID =
      current ? entryIDAt(before, current->entryIndex) : std::nullopt;
  const std::optional<Uuid> nextID = next ? entryIDAt(before, next->entryIndex) : std::nullopt;
  const std::optional<Uuid> pendingID = entryIDAt(before, state_.pendingEntryIndex);
  const std::shared_ptr<LoadedSong> jumpTarget = pendingCrossSongTarget();
  // Opened songs other than the current (and the next, unless a jump lands
  // in it) with the entry they were opened for.
  std::vector<std::pair<std::shared_ptr<LoadedSong>, std::optional<Uuid>>> pairs;
  for (const auto& [key, loaded] : context_.opened) {
    if (loaded == current) continue;
    if (loaded == next && loaded != jumpTarget) continue;
    const std::optional<Uuid> id = entryIDAt(before, loaded->entryIndex);
    if (!id && !loaded->leftSetlist) continue;
    pairs.emplace_back(loaded, id);
  }

  Setlist working = before;
  change(working);
  state_.setlist = working;
  forgetMatches();
  const Setlist& after = *state_.setlist;

  if (current) current->entryIndex = indexOf(after, currentID);
  state_.currentEntryIndex = current ? current->entryIndex : std::nullopt;
  if (next) {
    if (auto index = indexOf(after, nextID)) {
      next->entryIndex = index;
    } else if (auto retired = discardNext(nextID)) {
      retired->entryIndex.reset();
      noteLeftSetlist(*retired, oldIDs, after, false, nextID);
    }
  }
  state_.pendingEntryIndex = indexOf(after, pendingID);
  for (auto& [loaded, id] : pairs) {
    if (auto index = indexOf(after, id)) {
      loaded->entryIndex = index;
      continue;
    }
    const bool hadEntry = loaded->entryIndex.has_value();
    loaded->entryIndex.reset();
    noteLeftSetlist(*loaded, oldIDs, after, false, id);
    if (hadEntry && id && id == pendingID) {
      std::string then = T::kNothingLeft;
      if (auto at = indexOf(after, loaded->leftSetlist->continuation))
        then = "'" + entryTitle(after.entries[static_cast<size_t>(*at)]) + "'";
      context_.appendLog(fmt::format(fmt::runtime(T::kJumpTargetRemoved), loaded->song.name, then));
    }
  }
  const bool currentRemoved = currentID && (!current || !current->entryIndex);
  if (current) {
    if (currentRemoved) {
      noteLeftSetlist(*current, oldIDs, after, true, currentID);
    } else if (current->leftSetlist) {
      noteLeftSetlist(*current, oldIDs, after, false, std::nullopt);
    }
  }
  engine_.arming().rearm();
  if (currentRemoved && !state_.isPlaying && !engine_.transport().isCountingIn())
    handleCurrentSongLeftSetlist();

  if (state_.setlistURL) {
    if (state_.autosaveEnabled) {
      try {
        storeSetlist();
      } catch (const std::exception& error) {
        context_.appendLog(fmt::format(fmt::runtime(T::kSetlistAutosaveFailed), error.what()));
      }
    } else {
      refreshSetlistDirty();
    }
  }
  pushSetlistUndoStep(undo, before);
}

void EngineSongs::repointEntries(const Path& from, const Path& to) {
  const std::optional<Path> show = showFolder();
  if (!state_.setlist || !show) return;
  const Path fromNormal = fs::absolute(from).lexically_normal();
  std::vector<size_t> matching;
  for (size_t i = 0; i < state_.setlist->entries.size(); ++i) {
    const Path url = entryLocation(state_.setlist->entries[i], *show);
    if (ShowFiles::sameFile(url, from) || fs::absolute(url).lexically_normal() == fromNormal)
      matching.push_back(i);
  }
  if (matching.empty()) return;
  updateSetlist(std::nullopt, [&](Setlist& setlist) {
    for (size_t i : matching) {
      if (i >= setlist.entries.size()) continue;
      SetlistEntry& entry = setlist.entries[i];
      if (!entry.path.empty() && entry.path.front() == '/') {
        entry.path = to.string();
      } else {
        entry.path = ShowFiles::relativePath(to, *show).value_or(to.string());
      }
    }
  });
}

// ---- Songs that left the setlist ----

void EngineSongs::noteLeftSetlist(LoadedSong& song, const std::vector<Uuid>& oldIDs,
                                  const Setlist& setlist, bool log, std::optional<Uuid> entry) {
  if (song.leftSetlist && indexOf(setlist, song.leftSetlist->continuation)) return;
  const std::vector<Uuid> newIDs = entryIDs(setlist);
  const auto continuation = SetlistRemoval::continuation(oldIDs, newIDs);
  LeftSetlist note;
  if (continuation && continuation->index < newIDs.size()) {
    note.continuation = newIDs[continuation->index];
    note.continuationIsBefore = continuation->isBefore;
  }
  note.entry = song.leftSetlist && song.leftSetlist->entry ? song.leftSetlist->entry : entry;
  song.leftSetlist = note;
  if (log && (state_.isPlaying || engine_.transport().isCountingIn())) {
    std::string then = T::kNothingLeft;
    if (auto at = indexOf(setlist, note.continuation))
      then = "'" + entryTitle(setlist.entries[static_cast<size_t>(*at)]) + "'";
    context_.appendLog(fmt::format(fmt::runtime(T::kCurrentPlaysOn), song.song.name, then));
  }
}

void EngineSongs::handleCurrentSongLeftSetlist() {
  const std::shared_ptr<LoadedSong> current = context_.current;
  if (!current || !current->leftSetlist) return;
  if (state_.setlist) {
    if (auto at = indexOf(*state_.setlist, current->leftSetlist->continuation)) {
      context_.appendLog(
          fmt::format(fmt::runtime(T::kCurrentLeftSelected), current->song.name,
                      entryTitle(state_.setlist->entries[static_cast<size_t>(*at)])));
      try {
        reloadEntry(*at, 0);
      } catch (const std::exception& error) {
        context_.appendLog(error.what());
      }
      return;
    }
  }
  context_.appendLog(fmt::format(fmt::runtime(T::kCurrentLeftNoSongs), current->song.name));
  loadUntitledSong();
}

// ---- Opening songs and shows ----

Song EngineSongs::readSong(const Path& file) {
  return SongFile::load(file);
}

std::optional<HeldSong> EngineSongs::takeHeld(const Path& folder) {
  const auto found = state_.heldSongs.find(folderKey(folder));
  if (found == state_.heldSongs.end()) return std::nullopt;
  HeldSong held = std::move(found->second);
  state_.heldSongs.erase(found);
  return held;
}

void EngineSongs::installNested(Song song, const Path& folder, const std::optional<Path>& url,
                                int64_t frame, std::optional<int64_t> entryIndex,
                                std::optional<HeldSong> held) {
  beginOpen(fmt::format(fmt::runtime(T::kReloadingTitle), song.name), false);
  // A held song whose load fails goes back where it was: its edits are in
  // no loaded song and no file.
  const std::optional<HeldSong> keep = held;
  try {
    install(std::move(song), folder, url, frame, entryIndex, std::move(held), false,
            TempoMatch::none());
  } catch (...) {
    if (keep) state_.heldSongs[folderKey(folder)] = *keep;
    endOpen();
    refreshUnsavedChanges();
    throw;
  }
  endOpen();
}

void EngineSongs::loadFolder(const Path& folder) {
  beginOpen(fmt::format(fmt::runtime(T::kOpeningTitle), folder.filename().string()), true);
  try {
    openSongFolder(folder, 0);
  } catch (...) {
    endOpen();
    throw;
  }
  endOpen();
  backups_->markPoint({BackupStore::Point::opened, BackupStore::Point::saved});
}

void EngineSongs::loadSongURL(const Path& file) {
  beginOpen(fmt::format(fmt::runtime(T::kOpeningTitle), ShowFiles::baseName(file)), true);
  try {
    openSongFile(file);
  } catch (...) {
    endOpen();
    throw;
  }
  endOpen();
  backups_->markPoint({BackupStore::Point::opened, BackupStore::Point::saved});
}

void EngineSongs::openSongFolder(const Path& folder, int64_t atFrame) {
  flushLayoutsWrite();
  cancelSetlistSave();
  state_.setlist.reset();
  state_.setlistUndoSteps.clear();
  state_.setlistRedoSteps.clear();
  state_.setlistURL.reset();
  state_.savedSetlist.reset();
  state_.setlistDirty = false;
  // Songs still loaded belong to no entry of a show any more.
  for (const auto& loaded : loadedSongs()) loaded->entryIndex.reset();
  state_.currentEntryIndex.reset();
  if (std::optional<HeldSong> held = takeHeld(folder)) {
    Song song = held->song;
    const std::optional<Path> url = held->url;
    installNested(std::move(song), folder, url, atFrame, std::nullopt, std::move(held));
    return;
  }
  const ShowFiles::Choice choice = ShowFiles::songFileChoice(folder);
  if (choice.chosen) {
    ShowFiles::moveSuperseded(choice, ShowFiles::songBackupPlace(folder, std::nullopt), *backups_,
                              [this](const std::string& line) { context_.appendLog(line); });
    Song song = readSong(*choice.chosen);
    installNested(std::move(song), folder, choice.chosen, atFrame, std::nullopt, std::nullopt);
    return;
  }
  Song song = SongFile::defaultSong(folder);
  installNested(std::move(song), folder, std::nullopt, atFrame, std::nullopt, std::nullopt);
}

void EngineSongs::openSongFile(const Path& file) {
  Song song = readSong(file);
  installNested(std::move(song), file.parent_path(), file, 0, std::nullopt, std::nullopt);
}

std::vector<std::pair<int64_t, SetlistEntry>> EngineSongs::resolveEntryBookmarks(
    Setlist& setlist, const Path& showFolder) const {
  std::vector<std::pair<int64_t, SetlistEntry>> moved;
  for (size_t i = 0; i < setlist.entries.size(); ++i) {
    if (auto resolved = setlist.entries[i].resolvingBookmark(showFolder)) {
      if (resolved->path != setlist.entries[i].path)
        moved.emplace_back(static_cast<int64_t>(i), setlist.entries[i]);
      setlist.entries[i] = *resolved;
    }
  }
  return moved;
}

void EngineSongs::loadSetlist(const Path& url) {
  flushLayoutsWrite();
  std::error_code error;
  const ShowFiles::Choice choice = fs::is_directory(url, error)
                                       ? ShowFiles::setlistFileChoice(url)
                                       : ShowFiles::setlistFileChoiceFor(url);
  Path file = url;
  if (choice.chosen) {
    file = *choice.chosen;
    ShowFiles::moveSuperseded(choice, ShowFiles::setlistBackupPlace(file), *backups_,
                              [this](const std::string& line) { context_.appendLog(line); });
  }
  Setlist setlist;
  try {
    setlist = SetlistFile::load(file);
  } catch (const Setlist::UnsupportedSchema&) {
    throw;
  } catch (const std::exception& e) {
    throw SongFile::LoadError(e.what());
  }
  // Entries whose song folder moved are found again through their bookmarks.
  const std::vector<std::pair<int64_t, SetlistEntry>> moved =
      resolveEntryBookmarks(setlist, file.parent_path());
  if (setlist.entries.empty()) loadUntitledSong();
  cancelSetlistSave();
  forgetMatches();
  state_.setlist = setlist;
  state_.savedSetlist = setlist;
  state_.setlistDirty = false;
  state_.setlistURL = file;
  state_.setlistUndoSteps.clear();
  state_.setlistRedoSteps.clear();
  convertLegacyCrossfades();
  state_.pendingEntryIndex.reset();
  state_.setStartHostNs = 0;
  if (state_.stageMessage) state_.stageMessage.reset();
  // Songs still loaded from the show before stand for none of this one's
  // entries.
  for (const auto& loaded : loadedSongs()) loaded->entryIndex.reset();
  state_.currentEntryIndex.reset();
  const size_t count = setlist.entries.size();
  context_.appendLog(fmt::format(fmt::runtime(count == 1 ? T::kSetlistSongs1 : T::kSetlistSongs),
                                 setlist.name, count));
  for (const auto& [index, old] : moved) {
    const SetlistEntry& entry = state_.setlist->entries[static_cast<size_t>(index)];
    context_.appendLog(
        fmt::format(fmt::runtime(T::kSharedSongMoved), entryTitle(entry), entry.path, old.path));
    if (state_.savedSetlist && index < static_cast<int64_t>(state_.savedSetlist->entries.size()))
      state_.savedSetlist->entries[static_cast<size_t>(index)] = old;
  }
  if (count > 0) {
    beginOpen(fmt::format(fmt::runtime(T::kOpeningTitle), setlist.name), true);
    try {
      reloadEntry(0, 0);
    } catch (...) {
      endOpen();
      refreshUnsavedChanges();
      throw;
    }
    endOpen();
  }
  backups_->markPoint({BackupStore::Point::opened, BackupStore::Point::saved});
  if (!moved.empty()) {
    if (state_.autosaveEnabled) {
      try {
        storeSetlist();
      } catch (const std::exception& e) {
        context_.appendLog(fmt::format(fmt::runtime(T::kSetlistAutosaveFailed), e.what()));
      }
    } else {
      state_.setlistDirty = true;
    }
  }
  refreshUnsavedChanges();
}

void EngineSongs::reloadEntry(int64_t index, int64_t atFrame) {
  if (!state_.setlist || !state_.setlistURL || index < 0 ||
      index >= static_cast<int64_t>(state_.setlist->entries.size()))
    return;
  const Path show = state_.setlistURL->parent_path();
  const SetlistEntry entry = state_.setlist->entries[static_cast<size_t>(index)];
  const Path location = entryLocation(entry, show);
  std::error_code error;
  if (!fs::exists(location, error)) {
    // The show's songs no longer stand for an entry they may have had.
    for (const auto& loaded : loadedSongs())
      if (loaded != context_.current) loaded->entryIndex.reset();
    throw SongFile::LoadError(fmt::format(fmt::runtime(T::kEntryDoesNotExist), index + 1,
                                          entryTitle(entry), location.string()));
  }
  const bool isFolder = fs::is_directory(location, error);
  const Path folder = isFolder ? location : location.parent_path();
  if (std::optional<HeldSong> held = takeHeld(folder)) {
    Song song = held->song;
    const std::optional<Path> url = held->url;
    installNested(std::move(song), folder, url, atFrame, index, std::move(held));
    return;
  }
  if (!isFolder) {
    Song song = readSong(location);
    installNested(std::move(song), folder, location, atFrame, index, std::nullopt);
    return;
  }
  const ShowFiles::Choice choice = ShowFiles::songFileChoice(folder);
  if (choice.chosen) {
    ShowFiles::moveSuperseded(choice, ShowFiles::songBackupPlace(folder, show), *backups_,
                              [this](const std::string& line) { context_.appendLog(line); });
    Song song = readSong(*choice.chosen);
    installNested(std::move(song), folder, choice.chosen, atFrame, index, std::nullopt);
    return;
  }
  Song song = SongFile::defaultSong(folder);
  installNested(std::move(song), folder, std::nullopt, atFrame, index, std::nullopt);
}

std::shared_ptr<LoadedSong> EngineSongs::readEntrySong(int64_t index, const TempoMatch& match) {
  if (!state_.setlist || !state_.setlistURL || !context_.streamer || index < 0 ||
      index >= static_cast<int64_t>(state_.setlist->entries.size()))
    throw SongFile::LoadError(fmt::format(fmt::runtime(T::kNoSetlistEntry), index + 1));
  const Path show = state_.setlistURL->parent_path();
  const SetlistEntry entry = state_.setlist->entries[static_cast<size_t>(index)];
  const Path location = entryLocation(entry, show);
  std::error_code error;
  if (!fs::exists(location, error))
    throw SongFile::LoadError(fmt::format(fmt::runtime(T::kEntryDoesNotExist), index + 1,
                                          entryTitle(entry), location.string()));
  const bool isFolder = fs::is_directory(location, error);
  const Path folder = isFolder ? location : location.parent_path();
  std::optional<HeldSong> held = takeHeld(folder);
  try {
    Song song;
    std::optional<Path> url;
    if (held) {
      song = held->song;
      url = held->url;
    } else if (!isFolder) {
      song = readSong(location);
      url = location;
    } else {
      const ShowFiles::Choice choice = ShowFiles::songFileChoice(folder);
      if (choice.chosen) {
        ShowFiles::moveSuperseded(choice, ShowFiles::songBackupPlace(folder, show), *backups_,
                                  [this](const std::string& line) { context_.appendLog(line); });
        song = readSong(*choice.chosen);
        url = choice.chosen;
      } else {
        song = SongFile::defaultSong(folder);
      }
    }
    auto loaded = loadSong(song, folder, url, index, *context_.streamer, held, match);
    if (held) refreshUnsavedChanges();
    return loaded;
  } catch (...) {
    if (held) {
      state_.heldSongs[folderKey(folder)] = *held;
      refreshUnsavedChanges();
    }
    throw;
  }
}

// ---- Saving, discarding, reverting, reopening ----

void EngineSongs::saveShow() {
  cancelAutosave();
  // Every song and the setlist that can be written are written, so that one
  // vanished song folder does not keep the rest of the show unsaved; the
  // first failure is reported afterwards.
  std::optional<std::string> first;
  int64_t more = 0;
  const auto failed = [&](const std::exception& error) {
    if (first) {
      ++more;
    } else {
      first = error.what();
    }
  };
  const auto store = [&](LoadedSong& loaded) {
    try {
      storeSong(loaded);
      loaded.isDirty = false;
      loaded.pluginStatesDirty = false;
      loaded.savedSong = loaded.song;
    } catch (const std::exception& error) {
      failed(error);
    }
  };
  if (context_.current) store(*context_.current);
  for (const auto& [key, loaded] : context_.opened)
    if (loaded != context_.current && loaded->isDirty) store(*loaded);
  for (auto it = state_.heldSongs.begin(); it != state_.heldSongs.end();) {
    const HeldSong& held = it->second;
    const std::optional<Path> show = held.inShow && state_.setlistURL
                                         ? std::optional<Path>(state_.setlistURL->parent_path())
                                         : std::nullopt;
    try {
      const Path target =
          ShowFiles::writeSong(held.song, it->first, held.url, show, backups_.get(),
                               [this](const std::string& line) { context_.appendLog(line); });
      const std::optional<Path> old = held.url;
      it = state_.heldSongs.erase(it);
      if (old && *old != target) repointEntries(*old, target);
    } catch (const std::exception& error) {
      failed(error);
      ++it;
    }
  }
  if (state_.setlist && state_.setlistURL) {
    try {
      storeSetlist();
    } catch (const std::exception& error) {
      failed(error);
    }
  }
  refreshUnsavedChanges();
  if (first) {
    if (more > 0) throw Error(fmt::format(fmt::runtime(T::kSaveFailedMore), *first, more));
    throw Error(*first);
  }
  backups_->markPoint({BackupStore::Point::saved});
}

void EngineSongs::discardUnsavedChanges() {
  cancelAutosave();
  cancelSetlistSave();
  state_.heldSongs.clear();
  for (const auto& [key, loaded] : context_.opened) {
    loaded->isDirty = false;
    loaded->pluginStatesDirty = false;
  }
  if (context_.current) context_.current->isDirty = false;
  state_.setlistDirty = false;
  refreshUnsavedChanges();
}

bool EngineSongs::canRevert(BackupStore::Point point) const {
  if (!backups_->pointDates().count(point)) return false;
  if (state_.hasUnsavedChanges) return true;
  return !backups_->records(point).empty();
}

fs::path EngineSongs::currentFileURL(const Path& recorded) const {
  std::error_code error;
  if (fs::exists(recorded, error)) return recorded;
  if (SongFile::isSongFile(recorded)) {
    if (auto chosen = ShowFiles::songFileChoice(recorded.parent_path()).chosen) return *chosen;
  }
  if (ShowFiles::isSetlistFile(recorded)) {
    if (auto chosen = ShowFiles::setlistFileChoiceFor(recorded).chosen) {
      if (fs::exists(*chosen, error)) return *chosen;
    }
  }
  return recorded;
}

std::vector<fs::path> EngineSongs::revertShow(BackupStore::Point point) {
  if (state_.isPlaying || engine_.transport().isCountingIn()) engine_.transport().stop();
  discardUnsavedChanges();
  std::vector<Path> handled;
  for (const BackupStore::PointRecord& record : backups_->records(point)) {
    const Path file = currentFileURL(record.file);
    std::error_code error;
    if (!record.backup) {
      if (fs::exists(file, error)) {
        backups_->willWrite(file, file, record.root, record.key, true);
        fs::remove(file);
        handled.push_back(file);
      }
      continue;
    }
    const std::string bytes = readWholeFile(record.backup->url);
    backups_->willWrite(file, file, record.root, record.key, true);
    writeFileAtomically(file, bytes);
    handled.push_back(file);
  }
  reopenFromDisk(false, std::nullopt);
  std::string what = T::kUnsavedEditsDropped;
  if (!handled.empty()) {
    what.clear();
    for (const auto& file : handled) {
      if (!what.empty()) what += ", ";
      what += file.filename().string();
    }
  }
  context_.appendLog(fmt::format(
      fmt::runtime(T::kRevertedTo),
      point == BackupStore::Point::saved ? T::kTheLastSave : T::kTheShowAsOpened, what));
  return handled;
}

void EngineSongs::reopenFromDisk(bool keepingUnsaved, const std::optional<Path>& except) {
  if (state_.isPlaying || engine_.transport().isCountingIn()) engine_.transport().stop();
  const int64_t position = context_.current ? engine_.transport().currentSongFrame() : 0;
  cancelSetlistSave();
  cancelAutosave();
  std::optional<Setlist> kept;
  if (!keepingUnsaved) {
    state_.heldSongs.clear();
  } else {
    std::optional<std::string> exceptFolder;
    if (except && SongFile::isSongFile(*except)) exceptFolder = folderKey(except->parent_path());
    for (const auto& [key, loaded] : context_.opened)
      if (loaded->isDirty && folderKey(loaded->folder) != exceptFolder) holdUnsavedSong(*loaded);
    if (exceptFolder) state_.heldSongs.erase(*exceptFolder);
    const bool setlistExcepted =
        except && state_.setlistURL && ShowFiles::sameFile(*except, *state_.setlistURL);
    if (state_.setlistDirty && !setlistExcepted) kept = state_.setlist;
  }
  for (const auto& [key, loaded] : context_.opened) loaded->isDirty = false;
  state_.setlistDirty = false;

  if (!state_.setlistURL) {
    if (state_.songFolder) {
      try {
        openSongFolder(*state_.songFolder, position);
      } catch (...) {
        refreshUnsavedChanges();
        throw;
      }
      context_.appendLog(fmt::format(fmt::runtime(T::kReopened), state_.song.name));
    }
    refreshUnsavedChanges();
    return;
  }
  Setlist setlist;
  const bool fromDisk = !kept;
  if (kept) {
    setlist = *kept;
  } else {
    try {
      setlist = SetlistFile::load(*state_.setlistURL);
    } catch (const Setlist::UnsupportedSchema&) {
      refreshUnsavedChanges();
      throw;
    } catch (const std::exception& e) {
      refreshUnsavedChanges();
      throw SongFile::LoadError(e.what());
    }
  }
  int64_t frame = position;
  int64_t index = 0;
  const std::shared_ptr<LoadedSong> current = context_.current;
  if (current && current->entryIndex) {
    index = *current->entryIndex;
  } else if (current && current->leftSetlist && indexOf(setlist, current->leftSetlist->entry)) {
    index = *indexOf(setlist, current->leftSetlist->entry);
  } else if (current && current->leftSetlist &&
             indexOf(setlist, current->leftSetlist->continuation)) {
    index = *indexOf(setlist, current->leftSetlist->continuation);
    frame = 0;
  } else {
    index = state_.currentEntryIndex.value_or(0);
  }
  index = std::clamp<int64_t>(
      index, 0, std::max<int64_t>(static_cast<int64_t>(setlist.entries.size()) - 1, 0));
  if (setlist.entries.empty()) loadUntitledSong();
  forgetMatches();
  state_.setlist = setlist;
  if (fromDisk) {
    state_.savedSetlist = setlist;
  } else {
    state_.setlistDirty = true;
  }
  state_.pendingEntryIndex.reset();
  if (!setlist.entries.empty()) {
    try {
      reloadEntry(index, frame);
    } catch (...) {
      refreshUnsavedChanges();
      throw;
    }
  }
  context_.appendLog(fmt::format(fmt::runtime(T::kReopened), setlist.name));
  refreshUnsavedChanges();
}

}  // namespace tavrin
