#include "TavrinCore/setlist/SetlistEntry.h"

#include <algorithm>
#include <cctype>

#include "TavrinCore/platform/Base64.h"
#include "TavrinCore/platform/FileBookmark.h"
#include "TavrinCore/platform/FileSystem.h"
#include "TavrinCore/platform/JsonRaw.h"
#include "TavrinCore/platform/JsonUuid.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/setlist/Texts.h"
#include "TavrinCore/setlist/Trim.h"
#include "TavrinCore/song/SongLength.h"

namespace tavrin {

namespace fs = std::filesystem;
namespace T = texts::setlist;

namespace {

bool isAbsolute(const std::string& path) {
  return !path.empty() && path.front() == '/';
}

std::optional<std::string> bookmarkBytes(const fs::path& folder) {
  auto b = FileBookmark::make(folder);
  if (!b) return std::nullopt;  // an entry without a bookmark still finds its folder by path
  return b->bytes();
}

std::string lastComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

SetlistEntry SetlistEntry::entry(const Path& folder, const Path& showFolder, SongEnd atEnd) {
  SetlistEntry e;
  e.path = Setlist::entryPath(folder, showFolder);
  e.atEnd = atEnd;
  if (isAbsolute(e.path)) e.bookmark = bookmarkBytes(folder);
  return e;
}

SetlistEntry SetlistEntry::repointed(const Path& folder, const Path& showFolder) const {
  SetlistEntry e = *this;
  e.path = Setlist::entryPath(folder, showFolder);
  e.bookmark = isAbsolute(e.path) ? bookmarkBytes(folder) : std::nullopt;
  return e;
}

std::optional<SetlistEntry> SetlistEntry::resolvingBookmark(const Path& showFolder) const {
  if (!isAbsolute(path) || !bookmark) return std::nullopt;
  auto held = FileBookmark::fromBytes(*bookmark);
  if (!held) return std::nullopt;
  auto resolution = held->resolve(showFolder);
  if (!resolution) return std::nullopt;
  std::error_code ec;
  if (!fs::exists(resolution->path, ec)) return std::nullopt;
  const std::string resolved = resolution->path.lexically_normal().string();
  const std::string current = fs::path(path).lexically_normal().string();
  if (resolved == current && !resolution->stale) return std::nullopt;
  SetlistEntry copy = *this;
  copy.path = resolved;
  if (auto fresh = bookmarkBytes(resolution->path)) copy.bookmark = fresh;
  return copy;
}

SetlistEntry::Path SetlistEntry::url(const Path& showFolder) const {
  return isAbsolute(path) ? Path(path) : showFolder / path;
}

bool SetlistEntry::isShared(const Path& showFolder) const {
  return !files::isInside(url(showFolder), showFolder);
}

std::optional<SetlistEntry::Path> SetlistEntry::folderInsideShow(const Path& showFolder) const {
  const Path folder = url(showFolder);
  if (!files::isInside(folder, showFolder)) return std::nullopt;
  std::error_code ec;
  const Path canonical = fs::weakly_canonical(folder, ec);
  if (ec) return std::nullopt;
  // The show folder itself is not a song folder of the show.
  if (canonical == fs::weakly_canonical(showFolder, ec)) return std::nullopt;
  return canonical;
}

std::string SetlistEntry::displayTitle() const {
  return title && !title->empty() ? *title : defaultTitle();
}

std::string SetlistEntry::defaultTitle() const {
  std::string name = lastComponent(path);
  if (name.ends_with(".tavrin.json")) return name.substr(0, name.size() - 12);
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.ends_with(".zuvoror")) return name.substr(0, name.size() - 8);
  if (lower.ends_with(".tvsong")) return name.substr(0, name.size() - 7);
  return name;
}

std::string SetlistEntry::note(const std::optional<Uuid>& player) const {
  std::string out;
  auto add = [&](const std::string& key) {
    auto it = notes.find(key);
    if (it == notes.end()) return;
    const std::string text = trimSpacesAndBreaks(it->second);
    if (text.empty()) return;
    if (!out.empty()) out += " \u00B7 ";
    out += text;
  };
  add(everyoneKey);
  if (player) add(player->string());
  return out;
}

SetlistEntry SetlistEntry::settingNote(const std::string& text,
                                       const std::optional<Uuid>& player) const {
  SetlistEntry e = *this;
  const std::string key = player ? player->string() : std::string(everyoneKey);
  const std::string trimmed = trimSpacesAndBreaks(text);
  if (trimmed.empty())
    e.notes.erase(key);
  else
    e.notes[key] = trimmed;
  return e;
}

bool SetlistEntry::hasCrossfade() const {
  return crossfade.has_value() || (legacyCrossfadeSeconds && *legacyCrossfadeSeconds > 0);
}

std::optional<CrossfadeLength> SetlistEntry::crossfadeLength(const Song* song) const {
  if (crossfade) return crossfade;
  if (legacyCrossfadeSeconds && *legacyCrossfadeSeconds > 0) {
    const TempoMap& map = song ? song->tempoMap : TempoMap::defaultMap();
    return CrossfadeLength::bars(*legacyCrossfadeSeconds, map,
                                 song ? SongLength::listedSeconds(*song) : 0.0);
  }
  return std::nullopt;
}

SetlistEntry SetlistEntry::decode(const json::Reader& r) {
  r.expectObject();
  SetlistEntry e{.id = json::readId(r)};
  e.path = r.string("path");
  e.title = r.optString("title");
  if (auto end = r.find("atEnd")) e.atEnd = SongEnd::decode(*end);
  try {
    if (auto xf = r.find("crossfade")) e.crossfade = CrossfadeLength::decode(*xf);
  } catch (const Error&) {
    e.crossfade.reset();  // a crossfade this build cannot read is dropped, the file still reads
  }
  if (auto seconds = r.optNumber("crossfadeSeconds"))
    if (*seconds > 0 && !e.crossfade) e.legacyCrossfadeSeconds = *seconds;
  e.matchTempo = r.optBoolean("matchTempo").value_or(false);
  if (auto bars = r.lenientInteger("backToSongTempo"))
    e.backToSongTempo = std::clamp(*bars, backToSongTempoMin, backToSongTempoMax);
  e.matchKey = r.lenientBoolean("matchKey").value_or(false);
  if (auto notes = r.optObject("notes")) {
    for (auto it = notes->raw().begin(); it != notes->raw().end(); ++it) {
      // Named by the key in brackets: the note for everybody has an empty key.
      const json::Reader note(it.value(), notes->path() + "[\"" + it.key() + "\"]");
      const std::string value = note.asString();
      if (!value.empty()) e.notes[it.key()] = value;
    }
  }
  if (auto glance = r.find("glance"); glance && glance->isObject())
    e.glanceBox.glance = json::keptValue(glance->raw());
  // Only an absolute folder has a bookmark (it is written for no other), so a
  // stray one beside a relative path is not kept: the entry read is the entry
  // that will be written.
  if (auto text = r.lenientString("bookmark"); text && isAbsolute(e.path))
    if (auto bytes = base64::decode(*text)) e.bookmark = *bytes;
  return e;
}

json::Value SetlistEntry::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["path"] = path;
  if (title) v["title"] = *title;
  v["atEnd"] = atEnd.encode();
  if (crossfade)
    v["crossfade"] = crossfade->encode();
  else if (legacyCrossfadeSeconds && *legacyCrossfadeSeconds > 0)
    v["crossfadeSeconds"] = *legacyCrossfadeSeconds;
  if (matchTempo) v["matchTempo"] = true;
  if (backToSongTempo) v["backToSongTempo"] = *backToSongTempo;
  if (matchKey) v["matchKey"] = true;
  if (!notes.empty()) {
    json::Value n = json::Value::object();
    for (const auto& [key, text] : notes) n[key] = text;
    v["notes"] = std::move(n);
  }
  if (glanceBox.glance) v["glance"] = *glanceBox.glance;
  if (bookmark && isAbsolute(path)) v["bookmark"] = base64::encode(*bookmark);
  return v;
}

}  // namespace tavrin
