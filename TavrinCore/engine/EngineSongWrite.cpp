// Writing song files from the engine, holding the edits of songs that leave,
// the unsaved-changes flag and autosave.
#include <fmt/format.h>

#include <algorithm>

#include "TavrinCore/engine/EngineSongs.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {

namespace fs = std::filesystem;

Song EngineSongs::songWithPluginStates(const LoadedSong& loaded) const {
  // No plug-in units are hosted by a loaded song yet: its inserts keep the
  // states they were read with.
  return loaded.song;
}

fs::path EngineSongs::storeSong(LoadedSong& loaded, const std::optional<Song>& song) {
  const Song written = song ? *song : songWithPluginStates(loaded);
  const std::optional<Path> show = loaded.entryIndex ? showFolder() : std::nullopt;
  const Path target =
      ShowFiles::writeSong(written, loaded.folder, loaded.url, show, backups_.get(),
                           [this](const std::string& line) { context_.appendLog(line); });
  if (!loaded.url || *loaded.url != target) {
    const std::optional<Path> old = loaded.url;
    loaded.url = target;
    if (context_.current.get() == &loaded) state_.songURL = target;
    if (old) repointEntries(*old, target);
  }
  return target;
}

fs::path EngineSongs::writeSongFile(const Song& song, const Path& folder,
                                    const std::optional<Path>& current, bool inShow) {
  const Path target = ShowFiles::writeSong(
      song, folder, current, inShow ? showFolder() : std::nullopt, backups_.get(),
      [this](const std::string& line) { context_.appendLog(line); });
  if (current && *current != target) repointEntries(*current, target);
  return target;
}

void EngineSongs::saveSong(const std::optional<Path>& to) {
  if (!state_.songFolder) throw SongFile::LoadError(texts::engine::kNothingLoaded);
  try {
    const std::shared_ptr<LoadedSong> loaded = context_.current;
    if (to) {
      const Song song = loaded ? songWithPluginStates(*loaded) : state_.song;
      writeFileAtomically(*to, SongFile::data(song));
      state_.songURL = *to;
      if (loaded) {
        loaded->url = *to;
        loaded->isDirty = false;
        loaded->pluginStatesDirty = false;
        loaded->savedSong = loaded->song;
      }
      context_.appendLog(
          fmt::format(fmt::runtime(texts::engine::kSavedSong), to->filename().string()));
    } else if (loaded) {
      const Path target = storeSong(*loaded);
      loaded->isDirty = false;
      loaded->pluginStatesDirty = false;
      loaded->savedSong = loaded->song;
      context_.appendLog(
          fmt::format(fmt::runtime(texts::engine::kSavedSong), target.filename().string()));
    } else {
      state_.songURL = writeSongFile(state_.song, *state_.songFolder, state_.songURL,
                                     state_.setlistURL.has_value());
    }
  } catch (...) {
    refreshUnsavedChanges();
    throw;
  }
  refreshUnsavedChanges();
}

void EngineSongs::autosaveCurrentSong(LoadedSong& loaded) {
  if (!loaded.isDirty) return;
  try {
    const Path target = storeSong(loaded);
    loaded.isDirty = false;
    loaded.pluginStatesDirty = false;
    loaded.savedSong = loaded.song;
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kAutosaved), loaded.song.name,
                                   target.filename().string()));
  } catch (const std::exception& error) {
    // The edits stay unsaved and are tried again at the next save.
    context_.appendLog(
        fmt::format(fmt::runtime(texts::engine::kAutosaveFailed), loaded.song.name, error.what()));
  }
  refreshUnsavedChanges();
}

void EngineSongs::holdUnsavedSong(LoadedSong& loaded) {
  HeldSong held{songWithPluginStates(loaded), loaded.url, loaded.savedSong,
                loaded.entryIndex.has_value()};
  state_.heldSongs[folderKey(loaded.folder)] = std::move(held);
  loaded.isDirty = false;
  context_.appendLog(fmt::format(fmt::runtime(texts::engine::kHeldUntilSave), loaded.song.name));
  refreshUnsavedChanges();
}

void EngineSongs::leave(LoadedSong& loaded) {
  if (!loaded.isDirty) return;
  if (state_.autosaveEnabled) {
    autosaveCurrentSong(loaded);
  } else {
    holdUnsavedSong(loaded);
  }
}

void EngineSongs::storeUnsavedSongs(bool forceCurrent) {
  const auto store = [this](LoadedSong& loaded) {
    storeSong(loaded);
    loaded.isDirty = false;
    loaded.pluginStatesDirty = false;
    loaded.savedSong = loaded.song;
  };
  if (context_.current && (forceCurrent || context_.current->isDirty)) store(*context_.current);
  for (const auto& [key, loaded] : context_.opened) {
    if (loaded == context_.current || !loaded->isDirty) continue;
    store(*loaded);
  }
  // Held songs in key order; each is removed once it is written.
  while (!state_.heldSongs.empty()) {
    const auto first = state_.heldSongs.begin();
    const HeldSong& held = first->second;
    const Path folder = first->first;
    const std::optional<Path> show = held.inShow && state_.setlistURL
                                         ? std::optional<Path>(state_.setlistURL->parent_path())
                                         : std::nullopt;
    const std::optional<Path> old = held.url;
    const Path target =
        ShowFiles::writeSong(held.song, folder, held.url, show, backups_.get(),
                             [this](const std::string& line) { context_.appendLog(line); });
    state_.heldSongs.erase(first);
    if (old && *old != target) repointEntries(*old, target);
  }
  refreshUnsavedChanges();
}

void EngineSongs::refreshDirty(LoadedSong& loaded) {
  loaded.isDirty = loaded.pluginStatesDirty || !(loaded.song == loaded.savedSong);
  if (loaded.isDirty && state_.autosaveEnabled && context_.current.get() == &loaded) {
    // One write 1.5 s after the last of a run of edits.
    cancelAutosave();
    std::weak_ptr<MultitrackEngine> weak = engine_.weak_from_this();
    autosaveTimer_ = context_.queue.after(autosaveDelay, [weak] {
      if (auto engine = weak.lock()) engine->songs().autosaveFired();
    });
  }
  refreshUnsavedChanges();
}

void EngineSongs::refreshUnsavedChanges() {
  bool unsaved = state_.setlistDirty || !state_.heldSongs.empty() ||
                 (context_.current && context_.current->isDirty);
  if (!unsaved) {
    for (const auto& [key, loaded] : context_.opened) {
      if (loaded->isDirty) {
        unsaved = true;
        break;
      }
    }
  }
  if (state_.hasUnsavedChanges != unsaved) state_.hasUnsavedChanges = unsaved;
}

void EngineSongs::setAutosaveEnabled(bool enabled) {
  if (state_.autosaveEnabled == enabled) return;
  state_.autosaveEnabled = enabled;
  if (!enabled) {
    // What autosave had pending is written before it stops.
    cancelAutosave();
    for (const auto& [key, loaded] : context_.opened)
      if (loaded->isDirty) autosaveCurrentSong(*loaded);
    flushSetlistSave();
    context_.appendLog(texts::engine::kAutosaveOff);
  } else {
    try {
      storeUnsavedSongs(false);
      if (state_.setlistDirty && state_.setlistURL) storeSetlist();
      context_.appendLog(texts::engine::kAutosaveOnWritten);
    } catch (const std::exception& error) {
      context_.appendLog(fmt::format(fmt::runtime(texts::engine::kAutosaveOnFailed), error.what()));
    }
  }
  refreshUnsavedChanges();
}

void EngineSongs::updateSong(const std::function<void(Song&)>& change) {
  const std::shared_ptr<LoadedSong> loaded = context_.current;
  if (!loaded) {
    change(state_.song);
    return;
  }
  change(loaded->song);
  state_.song = loaded->song;
  if (loaded->program) slotMix(loaded->song, loaded->slots, *loaded->program);
  state_.trackRoutes = loaded->song.resolveRouting();
  refreshDirty(*loaded);
}

void EngineSongs::flushPendingSaves() {
  cancelAutosave();
  flushLayoutsWrite();
  if (!state_.autosaveEnabled) return;
  if (context_.current) autosaveCurrentSong(*context_.current);
  for (const auto& [key, loaded] : context_.opened)
    if (loaded != context_.current) autosaveCurrentSong(*loaded);
  flushSetlistSave();
}

void EngineSongs::autosaveFired() {
  autosaveTimer_.reset();
  flushPendingSaves();
}

void EngineSongs::cancelAutosave() {
  if (autosaveTimer_) context_.queue.cancel(*autosaveTimer_);
  autosaveTimer_.reset();
}

}  // namespace tavrin
