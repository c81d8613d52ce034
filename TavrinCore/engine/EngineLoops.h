#pragma once

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// Marker actions, cycle, vamp and repeat.
class EngineLoops : public EngineCollaborator {
 public:
  EngineLoops(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}
};

}  // namespace tavrin
