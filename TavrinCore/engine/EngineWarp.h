#pragma once

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// Warp state of the current song: renders, reopening and ratio helpers.
class EngineWarp : public EngineCollaborator {
 public:
  EngineWarp(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Poll duties, filled by tempo matching and the tempo fader.
  void refreshMatchedPlaying(const TransportStatus& /*status*/) {}
  void letGoTempoFader(const TransportStatus& /*status*/) {}
};

}  // namespace tavrin
