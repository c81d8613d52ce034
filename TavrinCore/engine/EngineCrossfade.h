#pragma once

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// The running crossfade between two songs and the crossfade fader.
class EngineCrossfade : public EngineCollaborator {
 public:
  EngineCrossfade(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Poll duties, filled by the crossfades.
  void updateLiveCrossfade(const TransportStatus& /*status*/) {}
  void followCrossfadeFader(const TransportStatus& /*status*/) {}
};

}  // namespace tavrin
