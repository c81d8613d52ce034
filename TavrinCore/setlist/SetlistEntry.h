#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/setlist/GlanceBox.h"
#include "TavrinCore/setlist/SongEnd.h"
#include "TavrinCore/timebase/CrossfadeLength.h"

namespace tavrin {

struct Song;

// One song of a show: where its folder is, and what the show says about it.
struct SetlistEntry {
  Uuid id = Uuid::random();
  // Relative to the show folder, or absolute (leading "/").
  std::string path{};
  std::optional<std::string> title{};
  SongEnd atEnd = SongEnd::stop();
  std::optional<CrossfadeLength> crossfade{};
  // From older files: present only when positive and no crossfade is set.
  std::optional<double> legacyCrossfadeSeconds{};
  bool matchTempo = false;
  std::optional<int64_t> backToSongTempo{};  // 1 to 64
  bool matchKey = false;
  // "" is the note for everybody, other keys are players' ids; no empty values.
  std::map<std::string, std::string> notes{};
  GlanceBox glanceBox{};  // a cache: never part of equality
  // Bookmark bytes of an absolute song folder.
  std::optional<std::string> bookmark{};

  bool operator==(const SetlistEntry&) const = default;

  static constexpr const char* everyoneKey = "";
  static constexpr int64_t backToSongTempoMin = 1;
  static constexpr int64_t backToSongTempoMax = 64;
  static constexpr int64_t backToSongTempoChoices[] = {2, 4, 8, 16, 32};

  using Path = std::filesystem::path;

  static SetlistEntry entry(const Path& folder, const Path& showFolder, SongEnd atEnd);
  SetlistEntry repointed(const Path& folder, const Path& showFolder) const;
  // A copy whose path and bookmark follow the bookmarked folder, or nothing
  // when nothing is to change or the bookmark cannot be used. The caller
  // decides whether to take it; the entry itself never changes here.
  std::optional<SetlistEntry> resolvingBookmark(const Path& showFolder) const;

  Path url(const Path& showFolder) const;
  // True when the song folder lies outside the show folder: an absolute path
  // elsewhere, and also a relative path that climbs out of the show with "..".
  bool isShared(const Path& showFolder) const;
  // The song folder when it lies inside the show folder (symbolic links
  // resolved), else nothing. Whatever writes, moves or deletes in a song
  // folder on behalf of a show goes through this.
  std::optional<Path> folderInsideShow(const Path& showFolder) const;

  std::string displayTitle() const;
  std::string defaultTitle() const;
  std::string note(const std::optional<Uuid>& player) const;
  SetlistEntry settingNote(const std::string& text, const std::optional<Uuid>& player) const;
  bool hasCrossfade() const;
  // The crossfade length in force: the entry's own, else its older length in
  // seconds turned into the bars in which the song ends (the default map and
  // an end at 0 s when the song is not loaded).
  std::optional<CrossfadeLength> crossfadeLength(const Song* song) const;

  const std::optional<json::Value>& glance() const { return glanceBox.glance; }
  void setGlance(std::optional<json::Value> glance) { glanceBox.glance = std::move(glance); }

  static SetlistEntry decode(const json::Reader& reader);
  json::Value encode() const;
};

}  // namespace tavrin
