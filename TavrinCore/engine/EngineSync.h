#pragma once

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// Sync out and in, timecode chase and the timecode plan.
class EngineSync : public EngineCollaborator {
 public:
  EngineSync(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}
};

}  // namespace tavrin
