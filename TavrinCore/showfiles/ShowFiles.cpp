#include "TavrinCore/showfiles/ShowFiles.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/FileNames.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/setlist/BackupStore.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/showfiles/Texts.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin::ShowFiles {

namespace fs = std::filesystem;
namespace T = texts::showfiles;

namespace {

std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Absolute, without "." and ".." components and without a trailing "/";
// symbolic links are left as they are.
Path standardized(const Path& p) {
  std::error_code ec;
  Path out = fs::absolute(p, ec);
  if (ec) out = p;
  return Path(withoutTrailingSlash(out.lexically_normal().string()));
}

constexpr size_t kMaxFileNameCharacters = 200;

}  // namespace

bool isSetlistFile(const Path& file) {
  const std::string name = file.filename().string();
  if (name.empty() || name.front() == '.') return false;
  const std::string ext = lowerExtension(file);
  if (ext == "zararureze" || ext == "tvsetlist") return true;
  return name.ends_with(".setlist.json");
}

bool isOldName(const Path& file) {
  const std::string name = file.filename().string();
  const std::string ext = lowerExtension(file);
  return name.ends_with(".tavrin.json") || name.ends_with(".setlist.json") || ext == "tvsong" ||
         ext == "tvsetlist";
}

std::string baseName(const Path& file) {
  const std::string name = file.filename().string();
  for (const char* suffix : {".tavrin.json", ".setlist.json"})
    if (name.ends_with(suffix)) return name.substr(0, name.size() - std::string(suffix).size());
  return file.stem().string();
}

Choice choice(const std::vector<Path>& candidates) {
  if (candidates.empty()) return {};
  std::vector<std::pair<Path, Clock::TimePoint>> dated;
  for (const auto& c : candidates) dated.emplace_back(c, modificationDate(c));
  std::sort(dated.begin(), dated.end(), [](const auto& x, const auto& y) {
    if (x.second != y.second) return x.second > y.second;  // the newest file wins
    const bool xOld = isOldName(x.first), yOld = isOldName(y.first);
    if (xOld != yOld) return yOld;  // the current form wins a tie of dates
    return x.first.filename().string() < y.first.filename().string();
  });
  Choice out;
  out.chosen = dated.front().first;
  for (const auto& c : candidates)
    if (c != *out.chosen) out.superseded.push_back(c);
  std::sort(out.superseded.begin(), out.superseded.end(), [](const Path& x, const Path& y) {
    return x.filename().string() < y.filename().string();
  });
  return out;
}

Choice setlistFileChoice(const Path& folder) {
  std::vector<Path> candidates;
  std::error_code ec;
  // Only regular files (or links to them) are candidates: a FIFO named like a
  // show file would hang the opening.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (isSetlistFile(it->path()) && it->is_regular_file(typeError))
      candidates.push_back(it->path());
  }
  if (candidates.empty()) return {};
  std::string smallest = baseName(candidates.front());
  for (const auto& c : candidates) smallest = std::min(smallest, baseName(c));
  std::erase_if(candidates, [&](const Path& c) { return baseName(c) != smallest; });
  return choice(candidates);
}

Choice setlistFileChoiceFor(const Path& file) {
  const Path folder = file.parent_path();
  const std::string base = baseName(file);
  std::vector<Path> existing;
  for (const std::string& name :
       {base + ".setlist.json", base + ".tvsetlist", base + ".zararureze"}) {
    std::error_code ec;
    if (fs::is_regular_file(folder / name, ec)) existing.push_back(folder / name);
  }
  if (existing.empty()) return {file, {}};
  return choice(existing);
}

Path newSetlistURL(const Path& folder) {
  return folder / T::kNewShowFileName;
}

Path setlistFileURL(const Path& current) {
  if (!isOldName(current) && lowerExtension(current) == "zararureze") return current;
  std::string base = baseName(current);
  if (base.empty()) base = "show";
  return current.parent_path() / (base + ".zararureze");
}

BackupPlace setlistBackupPlace(const Path& setlistFile) {
  return {setlistFile.parent_path(), baseName(setlistFile) + T::kSetlistBackupKeySuffix};
}

std::string safeFileName(std::string_view name) {
  // Decided per user-perceived character, so that a mark joined to a "/"
  // cannot carry the separator through, and byte by byte where the text is not
  // UTF-8: a malformed byte becomes U+FFFD and never hides the byte after it.
  // The result is valid UTF-8 without "/", NUL or any control character.
  std::string cleaned;
  cleaned.reserve(name.size());
  for (const std::string_view character : text::graphemes(name)) {
    bool separator = false, control = false, malformed = false;
    for (const text::CodePoint c : text::codePoints(character)) {
      if (c.value == '/' || c.value == ':')
        separator = true;
      else if (text::isControl(c.value))
        control = true;
      malformed = malformed || !c.valid;
    }
    if (control) continue;
    if (separator)
      cleaned += '-';
    else if (malformed)
      text::append(cleaned, text::kReplacement);
    else
      cleaned += character;
  }
  // A leading dot would hide the file, and a hidden song file is never found
  // again; blanks between dots (". .x") must not bring one back.
  std::string_view rest = cleaned;
  for (;;) {
    rest = text::trimmed(rest);
    if (rest.empty() || rest.front() != '.') break;
    rest.remove_prefix(std::min(rest.find_first_not_of('.'), rest.size()));
  }

  size_t cut = 0, characters = 0;
  while (cut < rest.size() && characters < kMaxFileNameCharacters) {
    cut += text::graphemeLength(rest, cut);
    ++characters;
  }
  if (cut == rest.size()) return std::string(rest);
  return std::string(text::trimmedBlanks(rest.substr(0, cut)));
}

Path songFileURL(const Song& song, const Path& folder, const std::optional<Path>& current) {
  const Path dir = standardized(folder);
  if (current && standardized(current->parent_path()) == dir) {
    const std::string ext = lowerExtension(*current);
    if (ext == SongFile::songExtension) return dir / current->filename();
    const std::string base = baseName(*current);
    if (ext == SongFile::legacySongExtension && !base.empty())
      return dir / (base + "." + std::string(SongFile::songExtension));
  }
  std::string name = safeFileName(song.name);
  if (name.empty()) name = safeFileName(dir.filename().string());
  if (name.empty()) name = T::kFallbackSongName;
  return dir / (name + "." + std::string(SongFile::songExtension));
}

BackupPlace songBackupPlace(const Path& songFolder, const std::optional<Path>& showFolder) {
  const Path dir = standardized(songFolder);
  const std::string key = dir.filename().string();
  if (showFolder && isInside(dir, *showFolder)) return {standardized(*showFolder), key};
  // A song folder inside a show folder that was not given still files its
  // backups with the show's.
  const Path parent = dir.parent_path();
  if (parent != dir && setlistFileChoice(parent).chosen) return {parent, key};
  return {dir, ""};
}

namespace {

// One save of a document file: backs up what it replaces through the store (a
// failed backup is logged and the save goes on), writes the bytes atomically,
// and removes the present file when it had another name. With `ownFolder`
// given, a present file outside that folder is left where it is.
void writeDocument(const Path& url, const std::string& bytes, const std::optional<Path>& current,
                   const BackupPlace& place, const std::optional<Path>& ownFolder,
                   BackupStore* backups, const Log& log) {
  std::error_code ec;
  const std::optional<Path> old =
      current && fs::exists(*current, ec) ? current : std::optional<Path>();
  if (backups) {
    std::optional<Path> source = old;
    if (!source && fs::exists(url, ec)) source = url;
    try {
      backups->willWrite(source, url, place.root, place.key, false);
    } catch (const std::exception& e) {
      // A failed backup never stops a save: the show on stage matters more.
      if (log)
        log(fmt::format(fmt::runtime(T::kBackupFailed),
                        (source ? *source : url).filename().string(), e.what()));
    }
  }
  writeFileAtomically(url, bytes);
  if (old && !sameFile(*old, url) && (!ownFolder || isInside(*old, *ownFolder))) {
    fs::remove(*old, ec);  // a leftover is chosen between by date at the next opening
    if (log)
      log(fmt::format(fmt::runtime(T::kRenamed), old->filename().string(),
                      url.filename().string()));
  }
}

}  // namespace

Path writeSong(const Song& song, const Path& folder, const std::optional<Path>& current,
               const std::optional<Path>& showFolder, BackupStore* backups, const Log& log) {
  const Path url = songFileURL(song, folder, current);
  const std::string bytes = SongFile::data(song);
  // A song file that is a symbolic link out of the folder would have the save
  // land elsewhere.
  if (!isInside(url, folder))
    throw Error(
        fmt::format(fmt::runtime(T::kOutsideSongFolder), url.filename().string(), folder.string()));
  // Only a file of this song folder is removed; one elsewhere (the song was
  // saved into a new folder) stays where it is.
  writeDocument(url, bytes, current, songBackupPlace(folder, showFolder), folder, backups, log);
  return url;
}

Path writeSetlist(const Setlist& setlist, const Path& current, BackupStore* backups,
                  const Log& log) {
  const Path url = setlistFileURL(current);
  const std::string bytes = SetlistFile::encoded(setlist);
  writeDocument(url, bytes, current, setlistBackupPlace(url), std::nullopt, backups, log);
  return url;
}

Choice songFileChoice(const Path& folder) {
  std::vector<Path> candidates;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (SongFile::isSongFile(it->path()) && it->is_regular_file(typeError))
      candidates.push_back(it->path());
  }
  return choice(candidates);
}

void moveSuperseded(const Choice& choice, const BackupPlace& place, BackupStore& backups,
                    const Log& log) {
  if (!choice.chosen) return;
  const std::string chosen = choice.chosen->filename().string();
  for (const Path& file : choice.superseded) {
    const std::string name = file.filename().string();
    try {
      const BackupStore::Backup backup = backups.adopt(file, place.root, place.key);
      std::string where = backup.url.parent_path().string();
      if (auto inside = relativePath(backup.url.parent_path(), place.root)) where = *inside;
      if (log) log(fmt::format(fmt::runtime(T::kSupersededMoved), name, chosen, where));
    } catch (const std::exception& e) {
      if (log) log(fmt::format(fmt::runtime(T::kSupersededNotMoved), name, chosen, e.what()));
    }
  }
}

std::optional<std::string> relativePath(const Path& file, const Path& folder) {
  std::error_code ec;
  Path f = fs::weakly_canonical(file, ec);
  if (ec) f = standardized(file);
  Path d = fs::weakly_canonical(folder, ec);
  if (ec) d = standardized(folder);
  const std::string fileText = withoutTrailingSlash(f.lexically_normal().string());
  const std::string folderText = withoutTrailingSlash(d.lexically_normal().string());
  if (fileText.size() <= folderText.size() + 1 || !fileText.starts_with(folderText + "/"))
    return std::nullopt;
  return fileText.substr(folderText.size() + 1);
}

}  // namespace tavrin::ShowFiles
