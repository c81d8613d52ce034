#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/sync/TimecodeDomain.h"

namespace tavrin {

// What the show operations below need of the engine: its open show, the
// entries on stage, its undoable setlist change and its log. The engine
// implements it; tests implement it over a plain setlist and undo stack.
// Main thread only.
class ShowEngine {
 public:
  virtual ~ShowEngine() = default;

  // The open setlist; nothing when no show is open.
  virtual const Setlist* setlist() const = 0;
  // The entry the stage shows (during a live crossfade the incoming one).
  virtual std::optional<int64_t> shownEntryIndex() const = 0;
  virtual std::optional<int64_t> currentEntryIndex() const = 0;
  // Applies `change` to the open setlist in place as one undo step.
  virtual void updateSetlist(const std::optional<std::string>& undoName,
                             const std::function<void(Setlist&)>& change) = 0;
  // Adds one entry per song folder after `after` (the current entry when
  // absent, the end without one) as one undo step; the new entries' indexes.
  virtual std::vector<int64_t> addSongs(const std::vector<std::filesystem::path>& folders,
                                        std::optional<int64_t> after,
                                        const std::optional<std::string>& undoName) = 0;
  virtual void appendLog(const std::string& line) = 0;

  // A song the engine holds open, under its key in the engine's map.
  struct OpenedSong {
    int64_t key = 0;
    const Song* song = nullptr;
    std::optional<int64_t> entryIndex;  // the setlist entry it belongs to
  };
  virtual std::vector<OpenedSong> openedSongs() const = 0;
  // One domain per setlist entry under the show's timecode plan; empty
  // without a show, without a plan, or when every song keeps its own.
  virtual std::vector<TimecodeDomain> timecodePlanDomains() = 0;
};

namespace ShowOperations {

inline constexpr const char* kPlayNextUndo = texts::engine::kPlayNextUndo;

// The entry after which "play next" puts a song: the shown entry, else the
// current one.
std::optional<int64_t> playNextAnchor(const ShowEngine& engine);

// Moves the entry to follow the one on stage, as one undo step; false when
// nothing changed (no show, no anchor, a bad index, already in place).
bool playNext(ShowEngine& engine, int64_t entry);

// Adds a song folder to follow the entry on stage (at the end without one);
// the new entry's index, nothing when no show is open or nothing was added.
std::optional<int64_t> playNext(ShowEngine& engine, const std::filesystem::path& folder);

// The timecode domain in force for each opened song, as (key, domain) pairs:
// the plan's domain of its entry, else the song's own. The engine snapshots
// this before an edit to find the songs whose timecode moved.
std::vector<std::pair<int64_t, TimecodeDomain>> openedTimecodeDomains(ShowEngine& engine);

}  // namespace ShowOperations

}  // namespace tavrin
