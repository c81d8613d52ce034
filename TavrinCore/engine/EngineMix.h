#pragma once

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// Mute, solo, output gains, meters, plug-ins and previews.
class EngineMix : public EngineCollaborator {
 public:
  EngineMix(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}
};

}  // namespace tavrin
