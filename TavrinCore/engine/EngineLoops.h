#pragma once

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// Marker actions, cycle, vamp and repeat.
class EngineLoops : public EngineCollaborator {
 public:
  EngineLoops(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Poll duty, filled by the loops.
  void countLoopPass(const TransportStatus& /*status*/) {}
};

}  // namespace tavrin
