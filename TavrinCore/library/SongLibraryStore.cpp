#include "TavrinCore/library/SongLibraryStore.h"

#include <chrono>
#include <cstdlib>
#include <unordered_set>

#include <fmt/format.h>

#include "TavrinCore/library/Texts.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/FileBookmark.h"
#include "TavrinCore/platform/FileSystem.h"
#include "TavrinCore/platform/SystemLog.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {

namespace fs = std::filesystem;
namespace T = texts::library;

namespace {

void writeLibrary(const SongLibrary& library, const fs::path& file,
                  const std::function<void(std::string_view)>& log) {
  try {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) throw Error(ec.message());
    writeFileAtomically(file, library.encode());
  } catch (const std::exception& e) {
    log(fmt::format(fmt::runtime(T::kLibraryWriteFailed), e.what()));
  }
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

}  // namespace

SongLibraryStore::Path SongLibraryStore::defaultURL() {
  if (const char* own = std::getenv("TAVRIN_DATA_HOME"); own && *own)
    return Path(own) / T::kLibraryFileName;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return Path(xdg) / "Tavrin" / T::kLibraryFileName;
  const char* home = std::getenv("HOME");
  return Path(home ? home : "/") / ".local/share/Tavrin" / T::kLibraryFileName;
}

SongLibraryStore::SongLibraryStore(std::optional<Path> fileURL, MainQueue& mainQueue,
                                   const Clock& clock)
    : fileURL_(std::move(fileURL)), mainQueue_(mainQueue), clock_(clock) {
  log = [](std::string_view line) { systemLog(line); };
  if (fileURL_ && present(*fileURL_)) {
    try {
      library_.set(SongLibrary::decode(readWholeFile(*fileURL_)));
    } catch (const std::exception&) {
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(clock_.now().time_since_epoch()).count();
      Path aside = *fileURL_;
      aside.replace_extension();
      aside += ".unreadable-" + std::to_string(seconds) + ".json";
      if (const auto ec = files::renameNoReplace(*fileURL_, aside)) {
        writesBlocked_ = true;
        log(fmt::format(fmt::runtime(T::kLibrarySetAsideFailed), ec.message()));
      }
    }
  }
  SongLibrary pruned = library_.value();
  pruned.pruneShows([](const std::string& path) { return present(Path(path)); });
  library_.setIfChanged(std::move(pruned));
  refreshPresence();
}

SongLibraryStore::~SongLibraryStore() {
  *alive_ = false;
  if (writeTimer_) mainQueue_.cancel(*writeTimer_);
  factsQueue_.waitUntilIdle();
  queue_.waitUntilIdle();
}

void SongLibraryStore::commit(SongLibrary changed) {
  if (changed == library_.value()) return;
  library_.set(std::move(changed));
  scheduleWrite();
}

void SongLibraryStore::queueWrite(SongLibrary value, Path file) {
  queue_.async([value = std::move(value), file = std::move(file), log = log, done = writesDone_]() {
    writeLibrary(value, file, log);
    ++*done;
  });
}

void SongLibraryStore::scheduleWrite() {
  if (!fileURL_ || writesBlocked_) return;
  if (!writesInBackground) {
    writeLibrary(library_.value(), *fileURL_, log);
    ++*writesDone_;
    return;
  }
  if (writeScheduled_) return;
  writeScheduled_ = true;
  writeTimer_ = mainQueue_.after(writeDelaySeconds, [this, alive = alive_, file = *fileURL_] {
    if (!*alive) return;
    writeTimer_.reset();
    writeScheduled_ = false;
    queueWrite(library_.value(), file);
  });
}

void SongLibraryStore::flush() {
  if (writeScheduled_ && fileURL_ && !writesBlocked_) {
    // The delayed step stays and writes once more when its time comes.
    writeScheduled_ = false;
    queueWrite(library_.value(), *fileURL_);
  }
  queue_.waitUntilIdle();
}

void SongLibraryStore::refreshPresence() {
  // Moves are gathered first: the library is copied only when a folder was
  // found elsewhere, so a check of a library that is all present costs one
  // existence test per item.
  std::set<Uuid> gone;
  std::vector<std::pair<Uuid, Path>> moves;
  for (const auto& item : library_.value().songs) {
    if (present(item.url())) continue;
    if (!item.bookmark) {
      gone.insert(item.id);
      continue;
    }
    const auto bookmark = FileBookmark::fromBytes(*item.bookmark);
    const auto resolved = bookmark ? bookmark->resolve(item.url().parent_path()) : std::nullopt;
    if (resolved && present(resolved->path))
      moves.emplace_back(item.id, resolved->path);
    else
      gone.insert(item.id);
  }
  if (!moves.empty()) {
    SongLibrary copy = library_.value();
    for (const auto& [id, to] : moves) copy.move(id, to);
    if (!(copy == library_.value())) {
      library_.set(std::move(copy));
      scheduleWrite();
    }
  }
  missing_.setIfChanged(std::move(gone));
}

std::vector<SongLibraryStore::Path> SongLibraryStore::folders(const Setlist& setlist,
                                                              const Path& setlistURL) {
  const Path base = setlistURL.parent_path();
  std::vector<Path> out;
  std::unordered_set<std::string> seen;
  for (const auto& entry : setlist.entries) {
    const Path url =
        (!entry.path.empty() && entry.path[0] == '/') ? Path(entry.path) : base / entry.path;
    const Path folder = SongLibrary::folder(url);
    if (seen.insert(text::nfc(SongLibrary::key(folder))).second) out.push_back(folder);
  }
  return out;
}

bool SongLibraryStore::needsFacts(const Path& folder, const SongLibrary& library) {
  const SongLibrary::Item* item = library.item(folder);
  if (!item) return true;
  if (const auto file = SongFile::songURL(folder)) {
    if (!item->modified) return true;
    const auto date = SongLibrary::modificationDate(*file);
    if (!date) return true;
    return std::fabs(std::chrono::duration<double>(*date - *item->modified).count()) >= 1.0;
  }
  return item->modified.has_value();
}

void SongLibraryStore::applyShow(const std::vector<Path>& folders, const std::string& path,
                                 const std::string& name, SongLibrary::Date date,
                                 const FactsTable& table) {
  std::vector<std::pair<Path, std::optional<SongLibrary::Facts>>> pairs;
  for (const auto& folder : folders) {
    std::optional<SongLibrary::Facts> facts;
    const std::string k = SongLibrary::key(folder);
    for (const auto& [key, f] : table)
      if (SongLibrary::samePath(key, k)) facts = f;
    pairs.emplace_back(folder, std::move(facts));
  }
  SongLibrary changed = library_.value();
  changed.noteShow(path, name, pairs, date);
  commit(std::move(changed));
}

void SongLibraryStore::noteShow(const Setlist& setlist, const Path& setlistURL) {
  const std::vector<Path> all = folders(setlist, setlistURL);
  const std::string showPath = SongLibrary::key(setlistURL);
  const std::string showName = setlist.name;
  const SongLibrary::Date date = clock_.now();
  std::vector<Path> toRead;
  for (const auto& f : all)
    if (needsFacts(f, library_.value())) toRead.push_back(f);

  auto readAll = [](const std::vector<Path>& folders) {
    FactsTable table;
    for (const auto& f : folders)
      if (auto facts = SongLibrary::Facts::read(f))
        table.emplace_back(SongLibrary::key(f), std::move(*facts));
    return table;
  };
  if (readsInBackground && !toRead.empty()) {
    applyShow(all, showPath, showName, date, {});
    factsQueue_.async([this, alive = alive_, all, toRead, showPath, showName, date, readAll] {
      FactsTable table = readAll(toRead);
      mainQueue_.post([this, alive, all, showPath, showName, date, table = std::move(table)] {
        if (*alive) applyShow(all, showPath, showName, date, table);
      });
    });
    return;
  }
  applyShow(all, showPath, showName, date, readAll(toRead));
}

void SongLibraryStore::noteSaved(const Path& folder, const Song& song, const Path& file,
                                 const std::optional<Path>& show) {
  SongLibrary changed = library_.value();
  const auto facts = SongLibrary::Facts::of(song, SongLibrary::modificationDate(file));
  std::optional<std::string> showKey;
  if (show) showKey = SongLibrary::key(*show);
  changed.noteSaved(folder, facts, showKey, clock_.now());
  commit(std::move(changed));
}

void SongLibraryStore::notePlayed(const Path& folder, const Path& show,
                                  const std::string& showName) {
  SongLibrary changed = library_.value();
  changed.notePlayed(folder, SongLibrary::key(show), showName, clock_.now());
  commit(std::move(changed));
}

std::vector<Uuid> SongLibraryStore::addFolders(const std::vector<Path>& urls) {
  SongLibrary changed = library_.value();
  std::vector<Uuid> ids;
  for (const auto& url : urls) {
    const Path folder = SongLibrary::folder(url);
    ids.push_back(changed.noteFolder(folder, SongLibrary::Facts::read(folder)));
  }
  commit(std::move(changed));
  refreshPresence();
  return ids;
}

void SongLibraryStore::remove(const std::set<Uuid>& ids) {
  SongLibrary changed = library_.value();
  changed.remove(ids);
  commit(std::move(changed));
  std::set<Uuid> stillMissing = missing_.value();
  for (const auto& id : ids) stillMissing.erase(id);
  missing_.setIfChanged(std::move(stillMissing));
}

void SongLibraryStore::move(const Uuid& id, const Path& to) {
  SongLibrary changed = library_.value();
  changed.move(id, to);
  commit(std::move(changed));
  refreshPresence();
}

}  // namespace tavrin
