#pragma once

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// Sync out and in, timecode chase and the timecode plan.
class EngineSync : public EngineCollaborator {
 public:
  EngineSync(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Poll duty, filled by the timecode plan.
  void refreshShowTimecode() {}
};

}  // namespace tavrin
