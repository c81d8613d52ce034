#pragma once

#include <cstdint>

namespace tavrin {

// What the renderer publishes for the main thread about staging requests
// (the fields the pending-jump rules read). Stage ids grow: a newer staging
// request always carries a larger id.
struct TransportStatus {
  bool isPlaying = false;
  // Id of the stem program the render thread plays.
  int32_t liveProgram = -1;
  // The staging request the render thread holds and has not fired yet.
  int64_t pendingStageID = 0;
  // Output sample at which that pending stage fires.
  int64_t pendingFireAt = -1;
  // The last staging request that fired.
  int64_t lastStageID = 0;
  // Render callbacks run so far.
  int64_t callbacks = 0;

  bool operator==(const TransportStatus&) const = default;
};

}  // namespace tavrin
