#pragma once

#include <cstdint>
#include <optional>
#include <utility>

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

  // The staging armed as the chain target (program, frame) and its stage id
  // (0: no chain armed). Set by the arming of a next song.
  const std::optional<std::pair<int64_t, int64_t>>& armedStagingKey() const {
    return armedStagingKey_;
  }
  uint64_t armedChainStageID() const { return armedChainStageID_; }
  void clearArmedStaging() {
    armedStagingKey_.reset();
    armedChainStageID_ = 0;
  }

 private:
  std::optional<std::pair<int64_t, int64_t>> armedStagingKey_;
  uint64_t armedChainStageID_ = 0;
};

}  // namespace tavrin
