#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/FileSystem.h"
#include "TavrinCore/platform/HostClock.h"

namespace tavrin {

struct Setlist;
struct Song;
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
// File-system questions the documents below need too (platform/FileSystem.h).
using files::distantPast;
using files::isInside;
using files::modificationDate;
using files::sameFile;

Choice choice(const std::vector<Path>& candidates);
Choice setlistFileChoice(const Path& folder);
Choice setlistFileChoiceFor(const Path& file);

Path newSetlistURL(const Path& folder);
Path setlistFileURL(const Path& current);
BackupPlace setlistBackupPlace(const Path& setlistFile);

// Text made fit to be a file name: "/" and ":" become "-", control characters
// are dropped, blanks and leading dots are trimmed, at most 200 characters.
// May come out empty.
std::string safeFileName(std::string_view text);
// The song file to write for a song in its folder: the present file when it
// is a current-form file in that folder, an older ".tvsong" there moved to the
// current extension, else a name made from the song's name (else the
// folder's, else "Song").
Path songFileURL(const Song& song, const Path& folder, const std::optional<Path>& current);
// Where a song's backups go: the show's "Backups" filed under the song
// folder's name when the song lies in a show folder (given, or found as the
// parent holding a setlist file), else the song folder's own "Backups".
BackupPlace songBackupPlace(const Path& songFolder, const std::optional<Path>& showFolder);

// Writes a song file into its folder: backs up the file being replaced
// through the store (a failed backup is logged and the save goes on), writes
// atomically, and removes an older-named file of the same folder that it
// replaced. Nothing is written or removed outside the song folder: a target
// that leads out of it (through a symbolic link) is refused with an Error, and
// a present file elsewhere is left where it is. Returns the file written.
Path writeSong(const Song& song, const Path& folder, const std::optional<Path>& current,
               const std::optional<Path>& showFolder, BackupStore* backups, const Log& log);

// Backs up the present file through the store (a failed backup is logged and
// the save goes on), writes the setlist atomically, and removes an older-named
// file it replaced. Returns the file written.
Path writeSetlist(const Setlist& setlist, const Path& current, BackupStore* backups,
                  const Log& log);

// The song file of a song folder: its song files (hidden ones never count,
// so a leftover temporary of an interrupted write is never read), the newest
// chosen, the others superseded by it.
Choice songFileChoice(const Path& folder);
// Moves each superseded file of the choice into the place's backups (noted
// "superseded", dated by the file's modification date) and logs each move or
// failure. Never throws.
void moveSuperseded(const Choice& choice, const BackupPlace& place, BackupStore& backups,
                    const Log& log);
// The path of a file below a folder joined with "/" (symbolic links
// resolved), or none when it does not lie strictly inside it.
std::optional<std::string> relativePath(const Path& file, const Path& folder);

}  // namespace ShowFiles

}  // namespace tavrin
