#pragma once

#include "TavrinCore/engine/EngineCollaborator.h"

namespace tavrin {

// What the renderer fires next: armed song ends, part ends and markers, and
// their labels.
class EngineArming : public EngineCollaborator {
 public:
  EngineArming(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Works out what happens next and hands it to the renderer.
  void rearm();

  // Poll duties, filled by the armed events.
  void handleFiredEvents(const TransportStatus& /*status*/) {}
  void handleEventStop() {}
  void fireMarkers(const TransportStatus& /*status*/) {}
};

}  // namespace tavrin
