#include "TavrinCore/setlist/BackupStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <fmt/format.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/FileSystem.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/setlist/Texts.h"

namespace tavrin {

namespace fs = std::filesystem;
namespace T = texts::setlist;

namespace {

constexpr size_t kStampLength = 19;

// The part of a copy's name that keeps the document's kind visible.
std::string extensionPart(const fs::path& file) {
  const std::string name = file.filename().string();
  if (name.ends_with(".tavrin.json")) return ".tavrin.json";
  if (name.ends_with(".setlist.json")) return ".setlist.json";
  const std::string ext = file.extension().string();
  return ext == "." ? std::string() : ext;
}

// The number a name holds for a stamp: 1 for the stamp followed by the
// extension part or by a space and a note, n for the stamp, a space and n;
// nothing when the name is not a copy of that stamp.
std::optional<int64_t> numberFor(const std::string& name, const std::string& stamp) {
  if (name.size() <= stamp.size() || name.compare(0, stamp.size(), stamp) != 0) return std::nullopt;
  const std::string_view rest = std::string_view(name).substr(stamp.size());
  if (rest.front() == '.') return 1;
  if (rest.size() < 2 || rest.front() != ' ') return std::nullopt;
  if (!text::isNumber(text::decodeAt(rest, 1).value)) return 1;
  size_t end = 1;
  int64_t n = 0;
  while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9' && n < 1'000'000'000) {
    n = n * 10 + (rest[end] - '0');
    ++end;
  }
  if (end == 1 || end == rest.size() || (rest[end] != '.' && rest[end] != ' ')) return std::nullopt;
  return n;
}

std::vector<std::string> entryNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  return names;
}

std::optional<int64_t> decimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (i == text.size() || text.size() > 19) return std::nullopt;
  int64_t value = 0;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
    value = value * 10 + (text[k] - '0');
  }
  return text[0] == '-' ? -value : value;
}

[[noreturn]] void failBackup(const fs::path& file, const std::string& why) {
  throw Error(fmt::format(fmt::runtime(T::kBackupFailed), file.filename().string(), why));
}

// Whether "Backups" and the key folder inside the root are real folders, not
// symbolic links: a link that points elsewhere must never have copies written,
// or old ones pruned, outside the show.
bool isRealFolder(const fs::path& folder) {
  return files::isRealFolder(folder);
}

bool folderIsSafe(const fs::path& root, const std::string& key, fs::path& folder) {
  try {
    folder = BackupStore::folder(root, key);
  } catch (const Error&) {
    return false;
  }
  const fs::path backups = root / BackupStore::folderName;
  return isRealFolder(backups) && (key.empty() || isRealFolder(folder));
}

// The backup folder, created and checked.
fs::path preparedFolder(const fs::path& root, const std::string& key, const fs::path& file) {
  fs::path folder = BackupStore::folder(root, key);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) failBackup(file, ec.message());
  if (!folderIsSafe(root, key, folder)) failBackup(file, std::strerror(ELOOP));
  return folder;
}

}  // namespace

const char* BackupStore::name(Point point) {
  return point == Point::opened ? "opened" : "saved";
}

BackupStore::BackupStore(double interval, int64_t keep, Clock& clock, TimeZone timeZone)
    : interval_(interval), keep_(keep), clock_(&clock), timeZone_(timeZone) {}

BackupStore::Path BackupStore::folder(const Path& root, const std::string& key) {
  if (key.empty()) return root / folderName;
  const bool single = key.find('/') == std::string::npos && key.find('\0') == std::string::npos &&
                      key != "." && key != "..";
  if (!single) throw Error(fmt::format(fmt::runtime(T::kBadBackupKey), key));
  return root / folderName / key;
}

std::string BackupStore::folderKey(const Path& folder) {
  std::error_code ec;
  std::string s = fs::absolute(folder, ec).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string BackupStore::stamp(TimePoint date) const {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(date);
  const auto t = static_cast<std::time_t>(seconds.time_since_epoch().count());
  auto tm = timeZone_.fields(t);
  if (!tm) return "0001-01-01 00.00.00";  // a date too far out to write: one stable stamp
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}.{:02d}.{:02d}", tm->tm_year + 1900,
                     tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec);
}

std::optional<BackupStore::TimePoint> BackupStore::parseStamp(std::string_view text) const {
  if (text.size() != kStampLength) return std::nullopt;
  static constexpr char pattern[] = "dddd-dd-dd dd.dd.dd";
  for (size_t i = 0; i < kStampLength; ++i) {
    const char c = text[i];
    if (pattern[i] == 'd' ? (c < '0' || c > '9') : c != pattern[i]) return std::nullopt;
  }
  auto num = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
    return v;
  };
  std::tm tm{};
  tm.tm_year = num(0, 4) - 1900;
  tm.tm_mon = num(5, 2) - 1;
  tm.tm_mday = num(8, 2);
  tm.tm_hour = num(11, 2);
  tm.tm_min = num(14, 2);
  tm.tm_sec = num(17, 2);
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 59)
    return std::nullopt;
  auto t = timeZone_.moment(tm);
  if (!t) return std::nullopt;
  // A clock's time point spans about 1678 to 2261; a name from outside that
  // range is no stamp of a copy this store made (and converting it would
  // overflow).
  using std::chrono::seconds;
  constexpr auto kLast = std::chrono::duration_cast<seconds>(TimePoint::duration::max()).count();
  constexpr auto kFirst = std::chrono::duration_cast<seconds>(TimePoint::duration::min()).count();
  if (*t >= kLast || *t <= kFirst) return std::nullopt;
  return TimePoint(seconds(*t));
}

BackupStore::Backup BackupStore::makeBackup(const Path& file, const Path& root,
                                            const std::string& key, TimePoint date,
                                            const std::optional<std::string>& note, bool moving) {
  const Path folder = preparedFolder(root, key, file);
  const std::string base = stamp(date);
  const std::string ext = extensionPart(file);
  const std::vector<std::string> names = entryNames(folder);
  // One past the highest number this second already has, so that a new copy
  // always lists as the newest of its second. (Taking the first free number
  // would reuse one that pruning freed, and the new copy, listing as the
  // oldest of its second, would be pruned at once.)
  int64_t n = 1;
  for (const auto& existing : names)
    if (auto taken = numberFor(existing, base)) n = std::max(n, *taken + 1);
  std::string copyName = base;
  if (n >= 2) {
    copyName += ' ';
    copyName += std::to_string(n);
  }
  if (note) {
    copyName += ' ';
    copyName += *note;
  }
  copyName += ext;
  copyName += suffix;
  const Path destination = folder / copyName;

  if (moving) {
    if (const std::error_code moved = files::rename(file, destination)) {
      if (moved != std::errc::cross_device_link) failBackup(file, moved.message());
      // Another volume: copy whole and atomically, then let the original go.
      writeFileAtomically(destination, readWholeFile(file));
      std::error_code ec;
      fs::remove(file, ec);
    }
  } else {
    // The copy is written whole (temporary file, fsync, rename), so a crash
    // never leaves a torn backup that looks complete. Its folder entry reaches
    // the disk with the journal commit of the document's own write, which
    // follows at once and syncs its folder.
    writeFileAtomically(destination, readWholeFile(file), false);
  }
  return Backup{destination, date, note};
}

std::optional<BackupStore::Backup> BackupStore::willWrite(const std::optional<Path>& current,
                                                          const std::optional<Path>& target,
                                                          const Path& root, const std::string& key,
                                                          bool force) {
  const Path folderPath = folder(root, key);
  const std::string p = folderKey(folderPath);
  const TimePoint now = clock_->now();

  std::error_code ec;
  std::optional<Path> existing;
  if (current && fs::is_regular_file(*current, ec)) existing = current;

  std::optional<Backup> result;

  if (const std::optional<Path> document = target ? target : current) {
    std::optional<TimePoint> rememberedDate;
    std::optional<Backup> rememberedCopy;
    bool recorded = false;
    for (Point point : kAllPoints) {
      auto date = pointDates_.find(point);
      if (date == pointDates_.end()) continue;
      if (records_[point].count(p)) continue;
      std::optional<Backup> copy;
      if (rememberedDate && *rememberedDate == date->second) {
        copy = rememberedCopy;
      } else if (existing) {
        copy = makeBackup(*existing, root, key, date->second, std::string(name(point)), false);
      }
      records_[point][p] = PointRecord{copy, *document, root, key};
      rememberedDate = date->second;
      rememberedCopy = copy;
      recorded = true;
      if (!result) result = copy;
    }
    if (recorded) {
      // The throttle starts only from a copy that is really on disk.
      if (result) {
        last_[p] = now;
        prune(root, key);
      }
      return result;
    }
  }

  if (!force) {
    auto last = last_.find(p);
    // A clock that stepped back (a corrected date) counts as the interval
    // having passed: a stuck throttle would silently stop every backup.
    if (last != last_.end()) {
      const double elapsed = std::chrono::duration<double>(now - last->second).count();
      if (elapsed >= 0 && elapsed < interval_) return std::nullopt;
    }
  }
  if (!existing) return std::nullopt;
  Backup copy = makeBackup(*existing, root, key, now, std::nullopt, false);
  last_[p] = now;
  prune(root, key);
  return copy;
}

void BackupStore::markPoint(std::initializer_list<Point> points) {
  const TimePoint now = clock_->now();
  for (Point point : points) {
    pointDates_[point] = now;
    records_[point].clear();
  }
}

void BackupStore::clearPoints() {
  pointDates_.clear();
  records_.clear();
}

std::vector<BackupStore::PointRecord> BackupStore::records(Point since) const {
  std::vector<PointRecord> out;
  auto it = records_.find(since);
  if (it == records_.end()) return out;
  for (const auto& [path, record] : it->second) out.push_back(record);  // ordered by folder path
  return out;
}

std::vector<BackupStore::Backup> BackupStore::backups(const Path& root,
                                                      const std::string& key) const {
  Path folderPath;
  if (!folderIsSafe(root, key, folderPath)) return {};
  std::vector<std::string> names = entryNames(folderPath);
  std::sort(names.begin(), names.end());
  struct Listed {
    Backup backup;
    int64_t number;
  };
  std::vector<Listed> listed;
  for (const auto& n : names) {
    if (n.empty() || n.front() == '.' || !n.ends_with(suffix)) continue;
    const Path url = folderPath / n;
    const auto date = parseStamp(std::string_view(n).substr(0, std::min(n.size(), kStampLength)));
    Listed item{{url, date.value_or(files::modificationDate(url)), std::nullopt}, 1};
    if (n.size() > kStampLength) {
      std::string rest = n.substr(kStampLength);
      rest = rest.substr(0, rest.find('.'));
      std::vector<std::string> pieces;
      size_t start = 0;
      while (start <= rest.size()) {
        const size_t space = rest.find(' ', start);
        const std::string piece =
            rest.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (space == std::string::npos) break;
        start = space + 1;
      }
      if (!pieces.empty()) {
        item.number = decimal(pieces.front()).value_or(1);
        const std::string& last = pieces.back();
        if (last == supersededNote || last == name(Point::opened) || last == name(Point::saved))
          item.backup.note = last;
      }
    }
    listed.push_back(std::move(item));
  }
  std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
    if (a.backup.date != b.backup.date) return a.backup.date > b.backup.date;
    return a.number > b.number;
  });
  std::vector<Backup> out;
  out.reserve(listed.size());
  for (auto& l : listed) out.push_back(std::move(l.backup));
  return out;
}

void BackupStore::prune(const Path& root, const std::string& key) {
  std::set<std::string> spared;
  for (const auto& [point, byFolder] : records_)
    for (const auto& [path, record] : byFolder)
      if (record.backup) spared.insert(folderKey(record.backup->url));
  const std::vector<Backup> copies = backups(root, key);
  const size_t kept = keep_ > 0 ? static_cast<size_t>(keep_) : 0;
  for (size_t i = kept; i < copies.size(); ++i) {
    if (spared.count(folderKey(copies[i].url))) continue;
    std::error_code ec;
    fs::remove(copies[i].url, ec);  // a copy that cannot be removed is left for the next prune
  }
}

std::optional<BackupStore::Backup> BackupStore::restore(const Backup& backup, const Path& document,
                                                        const Path& root, const std::string& key) {
  const std::string content = readWholeFile(backup.url);
  std::optional<Backup> previous = willWrite(document, document, root, key, true);
  writeFileAtomically(document, content);
  return previous;
}

BackupStore::Backup BackupStore::adopt(const Path& file, const Path& root, const std::string& key) {
  const TimePoint date = files::modificationDate(file);
  Backup copy = makeBackup(file, root, key, date, std::string(supersededNote), true);
  prune(root, key);
  return copy;
}

}  // namespace tavrin
