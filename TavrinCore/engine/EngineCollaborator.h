#pragma once

#include "TavrinCore/engine/EngineContext.h"

namespace tavrin {

class MultitrackEngine;

// What every part of the engine holds: the engine it belongs to (for its
// siblings) and the shared context. Collaborators live exactly as long as
// their engine, so plain references suffice.
class EngineCollaborator {
 public:
  EngineCollaborator(const EngineCollaborator&) = delete;
  EngineCollaborator& operator=(const EngineCollaborator&) = delete;

 protected:
  EngineCollaborator(MultitrackEngine& engine, EngineContext& context)
      : engine_(engine), context_(context), state_(context.state) {}
  ~EngineCollaborator() = default;

  MultitrackEngine& engine_;
  EngineContext& context_;
  EngineState& state_;
};

}  // namespace tavrin
