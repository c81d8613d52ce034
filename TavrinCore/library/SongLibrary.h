#pragma once

// The song library: every song folder this machine has met (the songs of
// each show opened, every song saved or played, folders added by hand), with
// facts read from its song file, a bookmark that finds it after a move, who
// saved it last, and the shows that use it. A plain value; the store owns the
// application's one instance and keeps it on disk.

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

struct Song;

struct SongLibrary {
  using Path = std::filesystem::path;
  using Date = Clock::TimePoint;

  static constexpr int64_t currentVersion = 1;
  // Two dates this close count as the same moment (file systems and the
  // library file keep whole seconds at best).
  static constexpr double dateSlack = 2.0;

  struct ShowUse {
    std::string path;  // key of the show's setlist file
    std::string name;
    std::optional<Date> lastOpened;
    std::optional<Date> lastPlayed;
    bool operator==(const ShowUse&) const = default;
  };

  struct Item {
    Uuid id;
    std::string path;  // the folder's key
    std::optional<std::string> bookmark;
    std::string name;
    std::optional<Uuid> songID;
    std::optional<double> tempo;
    std::optional<std::string> key;
    std::optional<double> seconds;
    std::vector<std::string> instruments;
    std::optional<Date> modified;
    std::optional<std::string> savedBy;
    std::optional<Date> savedAt;
    std::vector<ShowUse> shows;

    Path url() const { return Path(path); }
    const ShowUse* use(std::string_view showPath) const;
    bool operator==(const Item&) const = default;
  };

  struct Facts {
    std::string name;
    std::optional<Uuid> songID;
    std::optional<double> tempo;
    std::optional<std::string> key;
    std::optional<double> seconds;
    std::vector<std::string> instruments;
    std::optional<Date> modified;

    static Facts of(const Song& song, std::optional<Date> modified);
    // Nothing when the folder is gone or its song file does not read.
    static std::optional<Facts> read(const Path& folder);
    bool operator==(const Facts&) const = default;
  };

  struct Change {
    Date lastPlayed;
    Date modified;
    std::optional<std::string> by;
    bool operator==(const Change&) const = default;
  };

  int64_t version = currentVersion;
  std::vector<Item> songs;

  // The folder with symbolic links and "."/".." resolved, without a
  // trailing "/" (lexically normalised where the folder does not exist).
  static std::string key(const Path& folder);
  // Whole-text comparison of keys: case matters, Unicode spellings that are
  // canonically equivalent do not.
  static bool samePath(std::string_view a, std::string_view b);
  static Path folder(const Path& entry);
  static std::optional<Date> modificationDate(const Path& file);

  // Throws Error when the file does not read (strict items, lenient top).
  static SongLibrary decode(std::string_view text);
  std::string encode() const;

  std::optional<size_t> index(const Path& folder) const;
  const Item* item(const Path& folder) const;
  const Item* item(const Uuid& id) const;
  std::vector<ShowUse> otherShows(const Path& folder, const std::optional<std::string>& than) const;
  std::vector<Item> copies(const Path& folder) const;
  std::vector<Path> foldersUsedElsewhere(const Path& inside, std::string_view than) const;
  std::optional<Change> change(const Path& folder, std::string_view show,
                               std::optional<Date> modifiedNow) const;

  void noteShow(const std::string& path, const std::string& name,
                const std::vector<std::pair<Path, std::optional<Facts>>>& folders, Date date);
  void noteSaved(const Path& folder, const Facts& facts, const std::optional<std::string>& show,
                 Date date);
  void notePlayed(const Path& folder, const std::string& show, const std::string& name, Date date);
  Uuid noteFolder(const Path& folder, const std::optional<Facts>& facts);
  void move(const Uuid& id, const Path& to);
  void remove(const std::set<Uuid>& ids);
  void pruneShows(const std::function<bool(const std::string&)>& exists);

  bool operator==(const SongLibrary&) const = default;

 private:
  Item& findOrCreate(const Path& folder, const std::string& name);
};

// ISO 8601 in UTC to whole seconds, as 2024-05-01T20:15:00Z.
std::string isoDate(Clock::TimePoint date);
std::optional<Clock::TimePoint> parseIsoDate(std::string_view text);

}  // namespace tavrin
