#include "TavrinCore/showfiles/ShowFiles.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/FileNames.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/setlist/BackupStore.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/setlist/Trim.h"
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

// One code point of UTF-8 text: its value and its bytes. A byte that starts
// no valid sequence stands for itself.
struct CodePoint {
  char32_t value;
  std::string_view bytes;
};

std::vector<CodePoint> codePoints(std::string_view s) {
  std::vector<CodePoint> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) n = 1;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back({c, s.substr(i, n)});
    i += n;
  }
  return out;
}

bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// White space that is not a line break.
bool isBlank(char32_t c) {
  if (c == ' ' || c == '\t' || c == 0xA0 || c == 0x1680) return true;
  return (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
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
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (isSetlistFile(it->path())) candidates.push_back(it->path());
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
    if (fs::exists(folder / name, ec)) existing.push_back(folder / name);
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

std::string safeFileName(std::string_view text) {
  std::string cleaned;
  for (const auto& cp : codePoints(text)) {
    if (cp.value == '/' || cp.value == ':')
      cleaned += '-';
    else if (!isControl(cp.value))
      cleaned += cp.bytes;
  }
  // A leading dot would hide the file, and a hidden song file is never found
  // again; blanks between dots (". .x") must not bring one back.
  for (;;) {
    cleaned = trimSpacesAndBreaks(cleaned);
    if (cleaned.empty() || cleaned.front() != '.') break;
    const size_t dots = cleaned.find_first_not_of('.');
    cleaned = dots == std::string::npos ? std::string() : cleaned.substr(dots);
  }

  const auto points = codePoints(cleaned);
  if (points.size() <= kMaxFileNameCharacters) return cleaned;
  size_t begin = 0, end = kMaxFileNameCharacters;
  while (begin < end && isBlank(points[begin].value)) ++begin;
  while (end > begin && isBlank(points[end - 1].value)) --end;
  std::string out;
  for (size_t i = begin; i < end; ++i) out += points[i].bytes;
  return out;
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

Path writeSong(const Song& song, const Path& folder, const std::optional<Path>& current,
               const std::optional<Path>& showFolder, BackupStore* backups, const Log& log) {
  const Path url = songFileURL(song, folder, current);
  const std::string bytes = SongFile::data(song);
  // A song file that is a symbolic link out of the folder would have the save
  // land elsewhere.
  if (!isInside(url, folder))
    throw Error(
        fmt::format(fmt::runtime(T::kOutsideSongFolder), url.filename().string(), folder.string()));
  const BackupPlace place = songBackupPlace(folder, showFolder);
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
  // Only a file of this song folder is removed; one elsewhere (the song was
  // saved into a new folder) stays where it is.
  if (old && !sameFile(*old, url) && isInside(*old, folder)) {
    fs::remove(*old, ec);  // a leftover is chosen between by date at the next opening
    if (log)
      log(fmt::format(fmt::runtime(T::kRenamed), old->filename().string(),
                      url.filename().string()));
  }
  return url;
}

Path writeSetlist(const Setlist& setlist, const Path& current, BackupStore* backups,
                  const Log& log) {
  const Path url = setlistFileURL(current);
  const std::string bytes = json::write(setlist.encode()) + "\n";
  const BackupPlace place = setlistBackupPlace(url);
  std::error_code ec;
  const std::optional<Path> old =
      fs::exists(current, ec) ? std::optional<Path>(current) : std::nullopt;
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
  if (old && !sameFile(*old, url)) {
    fs::remove(*old, ec);  // a leftover is chosen between by date at the next opening
    if (log)
      log(fmt::format(fmt::runtime(T::kRenamed), old->filename().string(),
                      url.filename().string()));
  }
  return url;
}

}  // namespace tavrin::ShowFiles
