#pragma once

#include <cstdint>

#include "TavrinCore/engine/EngineCollaborator.h"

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
};

}  // namespace tavrin
