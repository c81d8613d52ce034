#include "TavrinCore/library/SongLibrary.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include <fmt/format.h>

#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/Base64.h"
#include "TavrinCore/platform/FileBookmark.h"
#include "TavrinCore/platform/FileSystem.h"
#include "TavrinCore/platform/JsonStream.h"
#include "TavrinCore/platform/Text.h"
#include "TavrinCore/setlist/SongKeyLabel.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFile.h"
#include "TavrinCore/song/SongLength.h"

namespace tavrin {

namespace fs = std::filesystem;
using Date = SongLibrary::Date;

namespace {

std::optional<std::string> bookmarkOf(const fs::path& folder) {
  auto b = FileBookmark::make(folder);
  if (!b) return std::nullopt;
  return b->bytes();
}

std::string lastComponent(const fs::path& folder) {
  fs::path p = folder.lexically_normal();
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

double secondsBetween(Date a, Date b) {
  return std::chrono::duration<double>(a - b).count();
}

void applyFacts(SongLibrary::Item& item, const SongLibrary::Facts& facts) {
  item.name = facts.name;
  if (facts.songID) item.songID = facts.songID;  // a known song id is never cleared
  item.tempo = facts.tempo;
  item.key = facts.key;
  item.seconds = facts.seconds;
  item.instruments = facts.instruments;
  item.modified = facts.modified;
}

// ---- coding ----

std::optional<Date> optDate(const json::Reader& r, std::string_view key) {
  auto text = r.optString(key);
  if (!text) return std::nullopt;
  auto d = parseIsoDate(*text);
  if (!d) throw Error(fmt::format("Expected date string to be ISO8601-formatted at {}.", key));
  return d;
}

Uuid uuidAt(const json::Reader& r, std::string_view key) {
  auto u = Uuid::parse(r.string(key));
  if (!u) throw Error("Attempted to decode UUID from invalid UUID string.");
  return *u;
}

SongLibrary::ShowUse decodeUse(const json::Reader& r) {
  r.expectObject();
  return {r.string("path"), r.string("name"), optDate(r, "lastOpened"), optDate(r, "lastPlayed")};
}

SongLibrary::Item decodeItem(const json::Reader& r) {
  r.expectObject();
  SongLibrary::Item item;
  item.id = uuidAt(r, "id");
  item.path = r.string("path");
  if (auto b = r.optString("bookmark")) {
    auto bytes = base64::decode(*b);
    if (!bytes) throw Error("The bookmark is not valid Base64.");
    item.bookmark = std::move(*bytes);
  }
  item.name = r.string("name");
  if (auto s = r.optString("songID")) {
    auto u = Uuid::parse(*s);
    if (!u) throw Error("Attempted to decode UUID from invalid UUID string.");
    item.songID = *u;
  }
  item.tempo = r.optNumber("tempo");
  item.key = r.optString("key");
  item.seconds = r.optNumber("seconds");
  for (const auto& i : r.array("instruments")) item.instruments.push_back(i.asString());
  item.modified = optDate(r, "modified");
  item.savedBy = r.optString("savedBy");
  item.savedAt = optDate(r, "savedAt");
  for (const auto& u : r.array("shows")) item.shows.push_back(decodeUse(u));
  return item;
}

// Keys in sorted order: the library is written the way every document is.
void encodeUse(json::StreamWriter& w, const SongLibrary::ShowUse& u) {
  w.beginObject();
  if (u.lastOpened) {
    w.key("lastOpened");
    w.string(isoDate(*u.lastOpened));
  }
  if (u.lastPlayed) {
    w.key("lastPlayed");
    w.string(isoDate(*u.lastPlayed));
  }
  w.key("name");
  w.string(u.name);
  w.key("path");
  w.string(u.path);
  w.endObject();
}

void encodeItem(json::StreamWriter& w, const SongLibrary::Item& i) {
  w.beginObject();
  if (i.bookmark) {
    w.key("bookmark");
    w.string(base64::encode(*i.bookmark));
  }
  w.key("id");
  w.string(i.id.string());
  w.key("instruments");
  w.beginArray();
  for (const auto& name : i.instruments) w.string(name);
  w.endArray();
  if (i.key) {
    w.key("key");
    w.string(*i.key);
  }
  if (i.modified) {
    w.key("modified");
    w.string(isoDate(*i.modified));
  }
  w.key("name");
  w.string(i.name);
  w.key("path");
  w.string(i.path);
  if (i.savedAt) {
    w.key("savedAt");
    w.string(isoDate(*i.savedAt));
  }
  if (i.savedBy) {
    w.key("savedBy");
    w.string(*i.savedBy);
  }
  if (i.seconds) {
    w.key("seconds");
    w.number(*i.seconds);
  }
  w.key("shows");
  w.beginArray();
  for (const auto& u : i.shows) encodeUse(w, u);
  w.endArray();
  if (i.songID) {
    w.key("songID");
    w.string(i.songID->string());
  }
  if (i.tempo) {
    w.key("tempo");
    w.number(*i.tempo);
  }
  w.endObject();
}

}  // namespace

std::string isoDate(Clock::TimePoint date) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(date);
  const auto days = floor<std::chrono::days>(secs);
  const year_month_day ymd{days};
  const hh_mm_ss<seconds> hms{secs - days};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                     static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                     hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

std::optional<Clock::TimePoint> parseIsoDate(std::string_view t) {
  using namespace std::chrono;
  if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' ||
      t[16] != ':' || t[19] != 'Z')
    return std::nullopt;
  auto number = [&](size_t at, size_t count) -> std::optional<int> {
    int v = 0;
    for (size_t i = at; i < at + count; ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  const auto y = number(0, 4), mo = number(5, 2), d = number(8, 2), h = number(11, 2),
             mi = number(14, 2), s = number(17, 2);
  if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  // Dates are kept in nanoseconds, which reach only from 1677 to 2262; a file naming a year
  // outside that span (a damaged or hostile library) reads as having no date.
  if (*y < 1700 || *y > 2261) return std::nullopt;
  const year_month_day ymd{year{*y}, month{static_cast<unsigned>(*mo)},
                           day{static_cast<unsigned>(*d)}};
  if (!ymd.ok()) return std::nullopt;
  return time_point_cast<Clock::TimePoint::duration>(sys_days{ymd} + hours{*h} + minutes{*mi} +
                                                     seconds{*s});
}

const SongLibrary::ShowUse* SongLibrary::Item::use(std::string_view showPath) const {
  for (const auto& u : shows)
    if (samePath(u.path, showPath)) return &u;
  return nullptr;
}

SongLibrary::Facts SongLibrary::Facts::of(const Song& song, std::optional<Date> modified) {
  Facts f;
  f.name = song.name;
  f.songID = song.id;
  if (!song.tempoMap.tempoEvents().empty()) f.tempo = song.tempoMap.tempoEvents().front().bpm;
  std::string label = keyLabel(song);
  if (label != "\u2013") f.key = std::move(label);
  const double listed = SongLength::listedSeconds(song);
  if (listed > 0) f.seconds = listed;
  std::vector<std::string> lowered;
  for (const auto& lane : song.scoreLanes) {
    if (!lane.is_object()) continue;
    const auto name = lane.find("name");
    if (name == lane.end() || !name->is_string()) continue;
    const std::string trimmed(text::trimmedBlanks(name->get<std::string>()));
    if (trimmed.empty()) continue;
    std::string low = text::lower(trimmed);
    if (std::find(lowered.begin(), lowered.end(), low) != lowered.end()) continue;
    lowered.push_back(std::move(low));
    f.instruments.push_back(trimmed);
  }
  f.modified = modified;
  return f;
}

std::optional<SongLibrary::Facts> SongLibrary::Facts::read(const Path& folder) {
  std::error_code ec;
  const auto file = SongFile::songURL(folder);
  if (file) {
    try {
      return of(SongFile::load(*file), modificationDate(*file));
    } catch (const std::exception&) {
      return std::nullopt;  // an unreadable song gives no facts; the library keeps what it had
    }
  }
  if (!fs::exists(folder, ec)) return std::nullopt;
  Facts f;
  f.name = lastComponent(folder);
  return f;
}

std::string SongLibrary::key(const Path& folder) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  if (ec) p = fs::absolute(folder, ec).lexically_normal();
  std::string s = p.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool SongLibrary::samePath(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (text::isValid(a) && text::isValid(b)) {
    // ASCII texts are their own composed form.
    const auto ascii = [](std::string_view s) {
      return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
    };
    if (ascii(a) && ascii(b)) return false;
  }
  return text::nfc(a) == text::nfc(b);
}

SongLibrary::Path SongLibrary::folder(const Path& entry) {
  if (SongFile::isSongFile(entry)) return entry.parent_path();
  return entry;
}

std::optional<Date> SongLibrary::modificationDate(const Path& file) {
  const Date d = files::modificationDate(file);
  if (d == files::distantPast()) return std::nullopt;
  return d;
}

SongLibrary SongLibrary::decode(std::string_view text) {
  const json::Value value = json::parse(text);
  const json::Reader r(value);
  r.expectObject();
  SongLibrary lib;
  lib.version = r.optInteger("version").value_or(currentVersion);
  if (auto songs = r.optArray("songs"))
    for (const auto& item : *songs) lib.songs.push_back(decodeItem(item));
  return lib;
}

std::string SongLibrary::encode() const {
  // Written straight to text: the library holds every song the user ever opened and is
  // rewritten after each change, and building a value tree first cost several times the write.
  json::StreamWriter w({.escapeSlashes = true});
  w.beginObject();
  w.key("songs");
  w.beginArray();
  for (const auto& i : songs) encodeItem(w, i);
  w.endArray();
  w.key("version");
  w.integer(version);
  w.endObject();
  return w.take();
}

std::optional<size_t> SongLibrary::index(const Path& folder) const {
  const std::string k = key(folder);
  for (size_t i = 0; i < songs.size(); ++i)
    if (samePath(songs[i].path, k)) return i;
  return std::nullopt;
}

const SongLibrary::Item* SongLibrary::item(const Path& folder) const {
  const auto i = index(folder);
  return i ? &songs[*i] : nullptr;
}

const SongLibrary::Item* SongLibrary::item(const Uuid& id) const {
  for (const auto& i : songs)
    if (i.id == id) return &i;
  return nullptr;
}

std::vector<SongLibrary::ShowUse> SongLibrary::otherShows(
    const Path& folder, const std::optional<std::string>& than) const {
  std::vector<ShowUse> out;
  if (const Item* i = item(folder))
    for (const auto& u : i->shows)
      if (!than || !samePath(u.path, *than)) out.push_back(u);
  return out;
}

std::vector<SongLibrary::Item> SongLibrary::copies(const Path& folder) const {
  std::vector<Item> out;
  const Item* mine = item(folder);
  if (!mine || !mine->songID) return out;
  for (const auto& i : songs)
    if (i.songID == mine->songID && !samePath(i.path, mine->path)) out.push_back(i);
  return out;
}

std::vector<SongLibrary::Path> SongLibrary::foldersUsedElsewhere(const Path& inside,
                                                                 std::string_view than) const {
  const std::string k = key(inside);
  const std::string prefix = (!k.empty() && k.back() == '/') ? k : k + "/";
  std::vector<Path> out;
  for (const auto& i : songs) {
    const std::string itemKey = text::nfc(key(i.url()));
    const bool below = samePath(itemKey, k) || itemKey.rfind(text::nfc(prefix), 0) == 0;
    if (!below) continue;
    const bool elsewhere = std::any_of(i.shows.begin(), i.shows.end(),
                                       [&](const ShowUse& u) { return !samePath(u.path, than); });
    if (elsewhere) out.push_back(i.url());
  }
  return out;
}

std::optional<SongLibrary::Change> SongLibrary::change(const Path& folder, std::string_view show,
                                                       std::optional<Date> modifiedNow) const {
  const Item* i = item(folder);
  if (!i || !modifiedNow) return std::nullopt;
  const ShowUse* use = i->use(show);
  if (!use || !use->lastPlayed) return std::nullopt;
  if (!(secondsBetween(*modifiedNow, *use->lastPlayed) > dateSlack)) return std::nullopt;
  std::optional<std::string> by;
  if (i->savedAt && i->savedBy &&
      std::fabs(secondsBetween(*i->savedAt, *modifiedNow)) <= dateSlack) {
    if (samePath(*i->savedBy, show)) return std::nullopt;
    if (const ShowUse* saver = i->use(*i->savedBy))
      by = saver->name;
    else
      by = ShowFiles::baseName(Path(*i->savedBy));
  }
  return Change{*use->lastPlayed, *modifiedNow, by};
}

SongLibrary::Item& SongLibrary::findOrCreate(const Path& folder, const std::string& name) {
  if (auto i = index(folder)) return songs[*i];
  Item item;
  item.id = Uuid::random();
  item.path = key(folder);
  item.bookmark = bookmarkOf(folder);
  item.name = name;
  songs.push_back(std::move(item));
  return songs.back();
}

void SongLibrary::noteShow(const std::string& path, const std::string& name,
                           const std::vector<std::pair<Path, std::optional<Facts>>>& folders,
                           Date date) {
  std::unordered_set<std::string> noted;
  for (const auto& [folder, facts] : folders) {
    noted.insert(text::nfc(key(folder)));
    Item& item = findOrCreate(folder, facts ? facts->name : lastComponent(folder));
    if (facts) applyFacts(item, *facts);
    if (!item.bookmark) item.bookmark = bookmarkOf(folder);
    auto use = std::find_if(item.shows.begin(), item.shows.end(),
                            [&](const ShowUse& u) { return samePath(u.path, path); });
    if (use != item.shows.end()) {
      use->name = name;
      use->lastOpened = date;
    } else {
      item.shows.push_back({path, name, date, std::nullopt});
    }
  }
  for (auto& item : songs) {
    if (noted.count(text::nfc(item.path))) continue;
    std::erase_if(item.shows, [&](const ShowUse& u) { return samePath(u.path, path); });
  }
}

void SongLibrary::noteSaved(const Path& folder, const Facts& facts,
                            const std::optional<std::string>& show, Date date) {
  Item& item = findOrCreate(folder, facts.name);
  applyFacts(item, facts);
  item.savedBy = show;
  item.savedAt = facts.modified ? *facts.modified : date;
}

void SongLibrary::notePlayed(const Path& folder, const std::string& show, const std::string& name,
                             Date date) {
  if (!index(folder)) {
    Item& item = findOrCreate(folder, lastComponent(folder));
    item.shows.push_back({show, name, date, date});
    return;
  }
  Item& item = songs[*index(folder)];
  for (auto& u : item.shows) {
    if (samePath(u.path, show)) {
      u.lastPlayed = date;
      return;
    }
  }
  item.shows.push_back({show, name, date, date});
}

Uuid SongLibrary::noteFolder(const Path& folder, const std::optional<Facts>& facts) {
  Item& item = findOrCreate(folder, facts ? facts->name : lastComponent(folder));
  if (facts) applyFacts(item, *facts);
  return item.id;
}

void SongLibrary::move(const Uuid& id, const Path& to) {
  auto moved = std::find_if(songs.begin(), songs.end(), [&](const Item& i) { return i.id == id; });
  if (moved == songs.end()) return;
  const std::string k = key(to);
  auto other = std::find_if(songs.begin(), songs.end(),
                            [&](const Item& i) { return i.id != id && samePath(i.path, k); });
  if (other != songs.end()) {
    for (const auto& u : moved->shows)
      if (!other->use(u.path)) other->shows.push_back(u);
    songs.erase(moved);
    return;
  }
  moved->path = k;
  moved->bookmark = bookmarkOf(to);
}

void SongLibrary::remove(const std::set<Uuid>& ids) {
  std::erase_if(songs, [&](const Item& i) { return ids.count(i.id) > 0; });
}

void SongLibrary::pruneShows(const std::function<bool(const std::string&)>& exists) {
  for (auto& item : songs) {
    std::erase_if(item.shows, [&](const ShowUse& u) {
      const size_t slash = u.path.rfind('/');
      const std::string parent = slash == std::string::npos ? std::string()
                                 : slash == 0               ? std::string("/")
                                                            : u.path.substr(0, slash);
      return !exists(u.path) && exists(parent);
    });
  }
}

}  // namespace tavrin
