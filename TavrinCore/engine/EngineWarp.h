#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/warp/render/WarpRenderQueue.h"

namespace tavrin {

// Warp state of the current song: renders, reopening and ratio helpers.
class EngineWarp : public EngineCollaborator {
 public:
  EngineWarp(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Makes the warp render queue and hooks its ready report and its log.
  void start();
  // Ends the queue: a running render goes on, its reports find nothing.
  void teardown() { renders_.reset(); }
  WarpRenderQueue* renders() { return renders_.get(); }

  // All renders of a song are in its warp cache: a loaded song not sounding
  // takes them at once, the current song while it sounds at its stop.
  void warpPrepared(const Uuid& songID, const std::filesystem::path& folder);
  // Run by the stop: a swap that waited for it.
  void finishWarpSwapAtStop();
  // The current song's id whose swap waits for the stop.
  const std::optional<Uuid>& warpSwapAtStop() const { return warpSwapAtStop_; }
  // Opens the current song again with the plan it wants now.
  void reopenForWarp();

 private:
  void swapIn(const Uuid& songID, const std::filesystem::path& folder, bool atStop);

  std::unique_ptr<WarpRenderQueue> renders_;
  std::optional<Uuid> warpSwapAtStop_;
};

}  // namespace tavrin
