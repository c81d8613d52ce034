#pragma once

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// Entry selection, next and previous song, and the live-crossfade switch.
class EngineSetlist : public EngineCollaborator {
 public:
  EngineSetlist(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Poll duty, filled by the setlist.
  void refreshUpcoming(const TransportStatus& /*status*/) {}
};

}  // namespace tavrin
