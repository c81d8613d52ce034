#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

// What the band is told: stage messages, the spoken guide's tables and the
// sound check.
class EngineStage : public EngineCollaborator {
 public:
  EngineStage(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  void sendStageMessage(const std::string& text, std::optional<Uuid> target,
                        std::optional<int64_t> forBars);
  void clearStageMessage();

  // Poll duty, filled by the sound check.
  void soundCheckTick(const TransportStatus& /*status*/) {}
};

}  // namespace tavrin
