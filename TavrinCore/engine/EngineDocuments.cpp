#include "TavrinCore/engine/EngineDocuments.h"

#include "TavrinCore/engine/EngineDiagnostics.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "TavrinCore/showfiles/Texts.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

std::string trimmedName(const std::string& name) {
  return std::string(text::trimmed(name));
}

// Lexically normal, without a trailing separator, so that "a/b/" and "a/b"
// compare as one folder.
std::string standardized(const fs::path& path) {
  std::string s = path.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

std::string EngineDocuments::showName(const Path& folder) {
  std::string name = ShowFiles::safeFileName(fs::path(standardized(folder)).filename().string());
  return name.empty() ? texts::engine::kFallbackShowName : name;
}

Setlist EngineDocuments::freshSetlist(const std::string& name) const {
  Setlist setlist;
  setlist.id = Uuid::random();
  setlist.name = name;
  if (rigSnapshot) setlist.rig = rigSnapshot();
  setlist.layouts.current = texts::engine::kShowLayoutName;
  return setlist;
}

fs::path EngineDocuments::writeEmptySetlist(const Path& at) {
  const Setlist setlist = freshSetlist(ShowFiles::baseName(at));
  const Path written =
      ShowFiles::writeSetlist(setlist, at, &engine_.songs().backups(),
                              [this](const std::string& line) { context_.appendLog(line); });
  context_.appendLog(fmt::format(fmt::runtime(texts::engine::kNewSetlist), written.string()));
  return written;
}

fs::path EngineDocuments::writeEmptySetlistInNewFolder(const Path& folder) {
  EngineDiagnostics::prepareNewFolder(folder, texts::engine::kKindSetlist);
  return writeEmptySetlist(folder / (showName(folder) + texts::engine::kSetlistExtension));
}

fs::path EngineDocuments::writeNewShow(const Path& folder) {
  EngineDiagnostics::prepareNewFolder(folder, texts::engine::kKindSetlist);
  const std::string name = showName(folder);
  const Path songFolder = newSongFolder(firstSongName, folder);
  fs::create_directories(songFolder);

  NewSongSpec spec;
  spec.name = firstSongName;
  spec.bpm = 120.0;
  spec.meter = Meter::common();
  const Song song = spec.song();
  ShowFiles::writeSong(song, songFolder, std::nullopt, folder, &engine_.songs().backups(),
                       [this](const std::string& line) { context_.appendLog(line); });

  Setlist setlist = freshSetlist(name);
  SetlistEntry entry;
  entry.id = Uuid::random();
  entry.path = songFolder.filename().string();
  entry.atEnd = SongEnd::stop();
  setlist.entries.push_back(entry);
  const Path written = ShowFiles::writeSetlist(
      setlist, folder / (name + texts::engine::kSetlistExtension), &engine_.songs().backups(),
      [this](const std::string& line) { context_.appendLog(line); });
  context_.appendLog(
      fmt::format(fmt::runtime(texts::engine::kNewSetlistWith), written.string(), firstSongName));
  return written;
}

fs::path EngineDocuments::newSongFolder(const std::string& name, const Path& parent) {
  std::string safe = ShowFiles::safeFileName(trimmedName(name));
  if (safe.empty()) safe = texts::engine::kFallbackSongFolder;
  std::error_code error;
  Path candidate = parent / safe;
  for (int64_t n = 2; fs::exists(fs::symlink_status(candidate, error)); ++n)
    candidate = parent / fmt::format("{} {}", safe, n);
  return candidate;
}

fs::path EngineDocuments::writeNewSong(const NewSongSpec& spec, const Path& folder) {
  NewSongSpec named = spec;
  named.name = trimmedName(spec.name);
  if (named.name.empty()) named.name = fs::path(standardized(folder)).filename().string();
  Song song = named.song();
  if (state_.setlist && state_.setlist->countInBetweenBars &&
      *state_.setlist->countInBetweenBars > 0)
    song.countInBars = *state_.setlist->countInBetweenBars;
  EngineDiagnostics::prepareNewFolder(folder, texts::engine::kKindSong);
  const std::optional<Path> show = engine_.songs().showFolder();
  const std::optional<Path> songShow =
      show && ShowFiles::isInside(folder, *show) ? show : std::nullopt;
  const Path written =
      ShowFiles::writeSong(song, folder, std::nullopt, songShow, &engine_.songs().backups(),
                           [this](const std::string& line) { context_.appendLog(line); });
  context_.appendLog(
      fmt::format(fmt::runtime(texts::engine::kNewSong), song.name, written.string()));
  return written;
}

int64_t EngineDocuments::addNewSong(const NewSongSpec& spec, std::optional<int64_t> after) {
  const std::optional<Path> show = engine_.songs().showFolder();
  if (!state_.setlist || !show) throw SongFile::LoadError(texts::engine::kNoSetlistOpen);
  NewSongSpec named = spec;
  named.name = trimmedName(spec.name);
  const Path folder = newSongFolder(named.name, *show);
  writeNewSong(named, folder);

  const auto count = static_cast<int64_t>(state_.setlist->entries.size());
  const int64_t anchor = after ? *after : state_.currentEntryIndex.value_or(count - 1);
  const int64_t at = std::clamp<int64_t>(anchor + 1, 0, count);

  SetlistEntry entry;
  entry.id = Uuid::random();
  entry.path = folder.filename().string();
  if (!named.name.empty() && named.name != folder.filename().string()) entry.title = named.name;
  entry.atEnd = state_.setlist->defaultAtEnd.value_or(SongEnd::stop());
  engine_.songs().updateSetlist(texts::engine::kNewSongUndo, [&](Setlist& setlist) {
    const int64_t place = std::min<int64_t>(at, static_cast<int64_t>(setlist.entries.size()));
    setlist.entries.insert(setlist.entries.begin() + place, entry);
  });
  context_.appendLog(
      fmt::format(fmt::runtime(texts::engine::kAddedAs), entry.displayTitle(), at + 1));
  return at;
}

fs::path EngineDocuments::writeNewSetlist(const Path& folder) {
  Setlist setlist = SetlistFile::scan(folder);
  if (setlist.entries.empty())
    throw SongFile::LoadError(fmt::format(fmt::runtime(texts::engine::kNoSongFolders),
                                          fs::path(standardized(folder)).filename().string()));
  setlist.rig = rigSnapshot ? rigSnapshot() : std::nullopt;
  setlist.layouts.current = texts::engine::kShowLayoutName;
  return ShowFiles::writeSetlist(setlist, folder / texts::showfiles::kNewShowFileName,
                                 &engine_.songs().backups(),
                                 [this](const std::string& line) { context_.appendLog(line); });
}

void EngineDocuments::newSetlist(const Path& folder) {
  engine_.songs().loadSetlist(writeNewSetlist(folder));
}

void EngineDocuments::saveSetlist(const std::optional<Path>& to) {
  if (!state_.setlist) throw SongFile::LoadError(texts::engine::kNoSetlist);
  if (!to) {
    if (!state_.setlistURL) throw SongFile::LoadError(texts::engine::kNoSetlistFile);
    const Path written = engine_.songs().storeSetlist();
    context_.appendLog(
        fmt::format(fmt::runtime(texts::engine::kSavedSetlist), written.filename().string()));
    return;
  }
  engine_.songs().cancelPendingSetlistSave();
  writeFileAtomically(*to, SetlistFile::encoded(*state_.setlist));
  state_.setlistURL = *to;
  state_.savedSetlist = state_.setlist;
  state_.setlistDirty = false;
  engine_.songs().refreshUnsavedChanges();
  context_.appendLog(
      fmt::format(fmt::runtime(texts::engine::kSavedSetlist), to->filename().string()));
}

std::optional<std::string> EngineDocuments::sharedPath(const SetlistEntry& entry,
                                                       const Path& showFolder) {
  if (entry.path.empty() || entry.path.front() != '/') return std::nullopt;
  if (ShowFiles::isInside(fs::path(entry.path), showFolder)) return std::nullopt;
  return entry.path;
}

std::vector<int64_t> EngineDocuments::addSongs(const std::vector<Path>& folders,
                                               std::optional<int64_t> after,
                                               const std::string& undo) {
  const std::optional<Path> show = engine_.songs().showFolder();
  if (!state_.setlist || !show || folders.empty()) return {};
  const auto count = static_cast<int64_t>(state_.setlist->entries.size());
  const int64_t anchor = after ? *after : state_.currentEntryIndex.value_or(count - 1);
  const int64_t at = std::clamp<int64_t>(anchor + 1, 0, count);

  std::vector<Path> standardFolders;
  for (const auto& folder : folders) standardFolders.emplace_back(standardized(folder));
  // The entries are made once (ids, bookmarks) and inserted by the change, so
  // undo and redo carry the same entries.
  Setlist scratch;
  scratch.defaultAtEnd = state_.setlist->defaultAtEnd;
  const std::vector<SetlistEntry> added =
      scratch.insertEntries(standardFolders, Path(standardized(*show)), 0);
  engine_.songs().updateSetlist(undo, [&](Setlist& setlist) {
    const int64_t place = std::min<int64_t>(at, static_cast<int64_t>(setlist.entries.size()));
    setlist.entries.insert(setlist.entries.begin() + place, added.begin(), added.end());
  });

  std::vector<int64_t> indices;
  for (const auto& entry : added) {
    std::string line = fmt::format(fmt::runtime(texts::engine::kSongAdded), entry.displayTitle());
    if (const auto shared = sharedPath(entry, *show))
      line += fmt::format(fmt::runtime(texts::engine::kSharedFromSuffix), *shared);
    context_.appendLog(line);
    indices.push_back(at + static_cast<int64_t>(indices.size()));
  }
  return indices;
}

void EngineDocuments::repointEntry(int64_t index, const Path& folder, const std::string& undo) {
  const std::optional<Path> show = engine_.songs().showFolder();
  if (!state_.setlist || !show || index < 0 ||
      index >= static_cast<int64_t>(state_.setlist->entries.size()))
    return;
  bool loaded = state_.currentEntryIndex == index;
  for (const auto& [key, song] : context_.opened)
    if (song->entryIndex == index) loaded = true;

  const SetlistEntry changed = state_.setlist->entries[static_cast<size_t>(index)].repointed(
      Path(standardized(folder)), Path(standardized(*show)));
  engine_.songs().updateSetlist(undo, [&](Setlist& setlist) {
    if (index < static_cast<int64_t>(setlist.entries.size()))
      setlist.entries[static_cast<size_t>(index)] = changed;
  });
  const auto shared = sharedPath(changed, *show);
  const std::string where =
      shared ? fmt::format(fmt::runtime(texts::engine::kSharedFrom), *shared)
             : fmt::format(fmt::runtime(texts::engine::kInTheShow), changed.path);
  context_.appendLog(
      fmt::format(fmt::runtime(texts::engine::kEntryNow), changed.displayTitle(), where));

  if (loaded) {
    if (state_.isPlaying || engine_.transport().isCountingIn()) engine_.transport().stop();
    engine_.songs().reopenFromDisk(true, std::nullopt);
  }
}

}  // namespace tavrin
