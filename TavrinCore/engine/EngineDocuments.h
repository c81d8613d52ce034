#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/setlist/SetlistRig.h"
#include "TavrinCore/song/NewSong.h"

namespace tavrin {

// Documents made on disk by the engine: new shows, songs and setlists, the
// setlist written to a file of its own, and songs added to or repointed in
// the open setlist. Main thread only; writes go the way saving writes them.
class EngineDocuments : public EngineCollaborator {
 public:
  using Path = std::filesystem::path;

  EngineDocuments(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // The name of the song a new show starts with.
  static constexpr const char* firstSongName = "Song 1";

  // This computer's rig settings for a new setlist; none when not set.
  std::function<std::optional<SetlistRig>()> rigSnapshot;

  Path writeEmptySetlist(const Path& at);
  Path writeEmptySetlistInNewFolder(const Path& folder);
  Path writeNewShow(const Path& folder);
  // A free folder for the song (not created).
  static Path newSongFolder(const std::string& name, const Path& parent);
  Path writeNewSong(const NewSongSpec& spec, const Path& folder);
  // Inserts a new song after `after` (else the current entry, else the last);
  // the index of the new entry.
  int64_t addNewSong(const NewSongSpec& spec, std::optional<int64_t> after);
  Path writeNewSetlist(const Path& folder);
  void newSetlist(const Path& folder);

  // Without a file: writes the setlist to its own file with a backup. With
  // one: writes it there (no backup) and makes it the setlist's file.
  void saveSetlist(const std::optional<Path>& to = std::nullopt);

  // Song folders as new entries after `after` (else the current entry, else
  // the last); the indices of the new entries, ascending.
  std::vector<int64_t> addSongs(const std::vector<Path>& folders, std::optional<int64_t> after,
                                const std::string& undo);
  // Points entry `index` at another song folder; reopens the show when its
  // song is loaded.
  void repointEntry(int64_t index, const Path& folder, const std::string& undo);

 private:
  Setlist freshSetlist(const std::string& name) const;
  static std::string showName(const Path& folder);
  // The entry's path when it names a folder outside the show folder.
  static std::optional<std::string> sharedPath(const SetlistEntry& entry, const Path& showFolder);
};

}  // namespace tavrin
