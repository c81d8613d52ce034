#pragma once

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// Warp state of the current song: renders, reopening and ratio helpers.
class EngineWarp : public EngineCollaborator {
 public:
  EngineWarp(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}
};

}  // namespace tavrin
