#pragma once

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// Mute, solo, output gains, meters, plug-ins and previews.
class EngineMix : public EngineCollaborator {
 public:
  EngineMix(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Housekeeping duty, filled by the plug-ins.
  void pollPluginUpkeep() {}
};

}  // namespace tavrin
