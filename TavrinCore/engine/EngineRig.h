#pragma once

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// What the rig and its satellites read of the engine, panic and remote actions.
class EngineRig : public EngineCollaborator {
 public:
  EngineRig(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}
};

}  // namespace tavrin
