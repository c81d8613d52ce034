#include "TavrinCore/shell/EngineShowFiles.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/showfiles/ShowFiles.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin::app {

void EngineShowFiles::open(const std::filesystem::path& file) {
  auto target = engine.lock();
  if (!target) return;
  // Everything is read before the engine changes, so a show that does not
  // read leaves the stage as it was.
  Setlist setlist = SetlistFile::load(file);
  const auto folder = file.parent_path();
  std::optional<std::filesystem::path> songFolder;
  std::optional<Song> song;
  if (!setlist.entries.empty()) {
    const std::filesystem::path entry(setlist.entries.front().path);
    songFolder = entry.is_absolute() ? entry : folder / entry;
    if (auto songFile = SongFile::songURL(*songFolder)) song = SongFile::load(*songFile);
  }
  target->songs().setSetlist(setlist);
  if (song) target->songs().installSong(std::move(*song), *songFolder, 0);
  if (opened) opened(file);
}

}  // namespace tavrin::app
