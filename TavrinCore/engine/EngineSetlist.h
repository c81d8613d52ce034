#pragma once

#include <cstdint>
#include <optional>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/transport/TransportStatus.h"

namespace tavrin {

// Moving through the setlist: entry selection, next and previous song.
class EngineSetlist : public EngineCollaborator {
 public:
  EngineSetlist(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Makes setlist entry `index` current, starting at `tick` of its song.
  // Out of range or without a setlist: nothing. A song that cannot be read
  // is logged; the current song goes on.
  void selectEntry(int64_t index, int64_t atTick);
  void selectEntry(int64_t index) { selectEntry(index, 0); }
  // One entry on or back, counted from the entry already on its way.
  void nextSong();
  void previousSong();
  bool liveCrossfadeOn() const { return state_.setlist && state_.setlist->liveCrossfade; }
  // Launches into the next song crossfade (on) or cut (off).
  void setLiveCrossfade(bool on);
  // Whether the current song's setlist entry was removed while it was loaded.
  bool currentSongLeftSetlist() const;
  // Poll duty: lets go of the songs that left by a chain or a crossfade once
  // the renderer no longer plays them (edits saved or held, programs dropped).
  void retireFinishedSongs(const TransportStatus& status);

  // Poll duty of the upcoming song, not built yet.
  void refreshUpcoming(const TransportStatus& /*status*/) {}

 private:
  // The index of the entry with that id in the setlist, if any.
  std::optional<int64_t> entryIndex(const Uuid& entryID) const;
};

}  // namespace tavrin
