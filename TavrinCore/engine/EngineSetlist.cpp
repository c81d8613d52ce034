// Moving through the setlist.
#include "TavrinCore/engine/EngineSetlist.h"

#include <fmt/format.h>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {

namespace fs = std::filesystem;

void EngineSetlist::selectEntry(int64_t index, int64_t atTick) {
  const auto& setlist = state_.setlist;
  if (!setlist || index < 0 || index >= static_cast<int64_t>(setlist->entries.size())) return;
  if (context_.current && context_.current->entryIndex == index) {
    engine_.transport().seek(atTick);
    return;
  }
  const bool firstSong = !context_.current;
  const SetlistEntry entry = setlist->entries[static_cast<size_t>(index)];
  const fs::path showFolder = state_.setlistURL ? state_.setlistURL->parent_path() : fs::path();
  try {
    const fs::path folder = entry.url(showFolder);
    if (!fs::is_directory(folder))
      throw Error(fmt::format(fmt::runtime(texts::engine::kNoSongFolder), folder.string()));
    const auto file = SongFile::songURL(folder);
    Song song = file ? SongFile::load(*file) : Song::make(Uuid::random(), entry.defaultTitle());
    engine_.songs().installSong(std::move(song), folder, index);
  } catch (const std::exception& error) {
    // Also when nothing is loaded yet: a first selection that fails would
    // otherwise leave an empty stage without a word.
    context_.appendLog(
        fmt::format(fmt::runtime(texts::engine::kCannotGoToEntry), index + 1, error.what()));
    return;
  }
  if (firstSong && atTick < 1) return;
  if (atTick >= 1) engine_.transport().seek(atTick);
}

void EngineSetlist::nextSong() {
  if (state_.pendingEntryIndex) {
    selectEntry(*state_.pendingEntryIndex + 1, 0);
  } else if (context_.current && context_.current->entryIndex) {
    selectEntry(*context_.current->entryIndex + 1, 0);
  } else {
    selectEntry(0, 0);
  }
}

void EngineSetlist::previousSong() {
  if (state_.pendingEntryIndex) {
    selectEntry(*state_.pendingEntryIndex - 1, 0);
  } else if (context_.current && context_.current->entryIndex) {
    selectEntry(*context_.current->entryIndex - 1, 0);
  } else {
    selectEntry(0, 0);
  }
}

void EngineSetlist::setLiveCrossfade(bool on) {
  if (!state_.setlist || state_.setlist->liveCrossfade == on) return;
  state_.setlist->liveCrossfade = on;
  if (on) {
    const int64_t bars =
        state_.setlist->liveCrossfadeBars.value_or(Setlist::liveCrossfadeDefaultBars);
    context_.appendLog(fmt::format(fmt::runtime(texts::engine::kLiveXOn), bars,
                                   bars == 1 ? "" : texts::engine::kPluralS));
  } else {
    context_.appendLog(texts::engine::kLiveXOff);
  }
  engine_.arming().clearArmedEvent();
  engine_.arming().rearm();
}

}  // namespace tavrin
