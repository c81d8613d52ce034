#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/HostClock.h"

namespace tavrin {

struct Setlist;
class BackupStore;

// Choosing and writing the files of a show folder.
namespace ShowFiles {

using Path = std::filesystem::path;
using Log = std::function<void(const std::string&)>;

struct Choice {
  std::optional<Path> chosen;
  std::vector<Path> superseded;
  bool operator==(const Choice&) const = default;
};

struct BackupPlace {
  Path root;
  std::string key;
};

bool isSetlistFile(const Path& file);
bool isOldName(const Path& file);
std::string baseName(const Path& file);
// The content modification date; the distant past when it cannot be read.
Clock::TimePoint modificationDate(const Path& file);
Clock::TimePoint distantPast();
// Whether `item` is `folder` or lies below it, after resolving symbolic links
// and "." / ".." components.
bool isInside(const Path& item, const Path& folder);
bool sameFile(const Path& a, const Path& b);

Choice choice(const std::vector<Path>& candidates);
Choice setlistFileChoice(const Path& folder);
Choice setlistFileChoiceFor(const Path& file);

Path newSetlistURL(const Path& folder);
Path setlistFileURL(const Path& current);
BackupPlace setlistBackupPlace(const Path& setlistFile);

// Backs up the present file through the store (a failed backup is logged and
// the save goes on), writes the setlist atomically, and removes an older-named
// file it replaced. Returns the file written.
Path writeSetlist(const Setlist& setlist, const Path& current, BackupStore* backups,
                  const Log& log);

}  // namespace ShowFiles

}  // namespace tavrin
