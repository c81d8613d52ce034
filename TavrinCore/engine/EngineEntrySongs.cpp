// The songs of setlist entries: the loaded copy first, then the held copy,
// then the song file, decoded once per version of the file.
#include <fmt/format.h>

#include <algorithm>

#include "TavrinCore/engine/EngineSongs.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/FileSystem.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

fs::path entryURL(const SetlistEntry& entry, const fs::path& showFolder) {
  if (!entry.path.empty() && entry.path.front() == '/') return fs::path(entry.path);
  return showFolder / entry.path;
}

std::vector<std::string> partNames(const Song& song) {
  std::vector<SongPart> parts = song.parts;
  std::stable_sort(parts.begin(), parts.end(),
                   [](const SongPart& a, const SongPart& b) { return a.startTick < b.startTick; });
  std::vector<std::string> names;
  for (const auto& part : parts) names.push_back(part.name);
  return names;
}

// The file's modification date and size, read afresh; the distant past and
// -1 when they cannot be read.
std::pair<Clock::TimePoint, int64_t> fileStamp(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error) return {files::distantPast(), -1};
  return {files::modificationDate(file), static_cast<int64_t>(size)};
}

std::optional<Song> decodeSong(const fs::path& file) {
  try {
    return SongFile::song(readWholeFile(file));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<EngineSongs::EntryPlace> EngineSongs::entrySongPlace(const SetlistEntry& entry,
                                                                   const Path& showFolder) {
  const Path url = entryURL(entry, showFolder);
  std::error_code error;
  const fs::file_status status = fs::status(url, error);
  if (error || !fs::exists(status)) return std::nullopt;
  if (fs::is_directory(status)) return EntryPlace{url, ShowFiles::songFileChoice(url).chosen};
  return EntryPlace{url.parent_path(), url};
}

std::optional<Song> EngineSongs::heldEntrySong(int64_t index) const {
  const std::optional<Path> show = showFolder();
  if (!state_.setlist || !show || index < 0 ||
      index >= static_cast<int64_t>(state_.setlist->entries.size()))
    return std::nullopt;
  if (context_.current && context_.current->entryIndex == index) return context_.current->song;
  for (const auto& [key, loaded] : context_.opened)
    if (loaded->entryIndex == index) return loaded->song;
  const Path url = entryURL(state_.setlist->entries[static_cast<size_t>(index)], *show);
  const Path folder = SongFile::isSongFile(url) ? url.parent_path() : url;
  const auto held = state_.heldSongs.find(folderKey(folder));
  if (held == state_.heldSongs.end()) return std::nullopt;
  return held->second.song;
}

std::optional<Song> EngineSongs::entrySong(int64_t index) {
  const std::optional<Path> show = showFolder();
  if (!state_.setlist || !show || index < 0 ||
      index >= static_cast<int64_t>(state_.setlist->entries.size()))
    return std::nullopt;
  if (context_.current && context_.current->entryIndex == index) return context_.current->song;
  for (const auto& [key, loaded] : context_.opened)
    if (loaded->entryIndex == index) return loaded->song;
  const auto place = entrySongPlace(state_.setlist->entries[static_cast<size_t>(index)], *show);
  if (!place) return std::nullopt;
  if (auto held = state_.heldSongs.find(folderKey(place->folder)); held != state_.heldSongs.end())
    return held->second.song;
  if (!place->file) return std::nullopt;
  const std::string key = place->file->string();
  // Asked afresh each time, so an edit made on disk is seen at the next call.
  const auto [modified, size] = fileStamp(*place->file);
  if (auto cached = entrySongCache_.find(key); cached != entrySongCache_.end() &&
                                               cached->second.stamp == modified &&
                                               cached->second.size == size)
    return cached->second.song;
  std::optional<Song> song = decodeSong(*place->file);
  if (!song) {
    entrySongCache_.erase(key);
    return std::nullopt;
  }
  state_.entrySongDecodes += 1;
  entrySongCache_[key] = CachedSong{modified, size, *song};
  return song;
}

std::vector<std::string> EngineSongs::entryPartNames(int64_t index) {
  if (auto song = heldEntrySong(index)) return partNames(*song);
  const std::optional<Path> show = showFolder();
  if (!state_.setlist || !show || index < 0 ||
      index >= static_cast<int64_t>(state_.setlist->entries.size()))
    return {};
  const auto place = entrySongPlace(state_.setlist->entries[static_cast<size_t>(index)], *show);
  if (!place || !place->file) return {};
  const std::string key = place->file->string();
  const Clock::TimePoint stamp = files::modificationDate(*place->file);
  if (auto cached = partNamesCache_.find(key);
      cached != partNamesCache_.end() && cached->second.stamp == stamp)
    return cached->second.names;
  const std::optional<Song> song = decodeSong(*place->file);
  std::vector<std::string> names = song ? partNames(*song) : std::vector<std::string>{};
  partNamesCache_[key] = CachedNames{stamp, names};
  return names;
}

std::optional<CrossfadeLength> EngineSongs::entryCrossfade(int64_t index) {
  if (!state_.setlist || index < 0 || index >= static_cast<int64_t>(state_.setlist->entries.size()))
    return std::nullopt;
  const SetlistEntry& entry = state_.setlist->entries[static_cast<size_t>(index)];
  if (entry.crossfade) return entry.crossfade;
  if (entry.legacyCrossfadeSeconds) {
    const SetlistEntry copy = entry;
    const std::optional<Song> song = entrySong(index);
    return copy.crossfadeLength(song ? &*song : nullptr);
  }
  return std::nullopt;
}

Song EngineSongs::songForSaving() const {
  if (context_.current) return songWithPluginStates(*context_.current);
  return state_.song;
}

void EngineSongs::convertLegacyCrossfades() {
  if (!state_.setlist) return;
  const auto& entries = state_.setlist->entries;
  if (std::none_of(entries.begin(), entries.end(),
                   [](const SetlistEntry& e) { return e.legacyCrossfadeSeconds.has_value(); }))
    return;
  Setlist converted = *state_.setlist;
  for (size_t i = 0; i < converted.entries.size(); ++i) {
    SetlistEntry& entry = converted.entries[i];
    if (entry.crossfade || !entry.legacyCrossfadeSeconds) continue;
    const std::optional<Song> song = entrySong(static_cast<int64_t>(i));
    if (!song) continue;
    entry.crossfade = entry.crossfadeLength(&*song);
    entry.legacyCrossfadeSeconds.reset();
    context_.appendLog(fmt::format(
        fmt::runtime(texts::engine::kLegacyCrossfade), entry.displayTitle(),
        entry.crossfade ? entry.crossfade->label() : std::string(texts::engine::kNone)));
  }
  state_.setlist = converted;
  state_.savedSetlist = converted;
}

}  // namespace tavrin
