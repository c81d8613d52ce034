#pragma once

#include <cstdint>
#include <optional>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/platform/MainQueue.h"

namespace tavrin {

// The engine's half of the conversation with the renderer: read its status
// every 0.04 s and follow what moved.
class EnginePoll : public EngineCollaborator {
 public:
  static constexpr double pollInterval = 0.04;

  EnginePoll(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Starts the poll timer; it holds the engine weakly.
  void startTimer();
  void stopTimer();
  // Runs from the poll timer while a song is current; returns the status it read.
  TransportStatus poll();
  int64_t polls() const { return polls_; }

 private:
  std::optional<MainQueue::TimerId> pollTimer_;
  int64_t polls_ = 0;
  int64_t songEndsSeen_ = 0;
  int64_t lastSeekStageSeen_ = 0;
};

}  // namespace tavrin
