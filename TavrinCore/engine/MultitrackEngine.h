#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/engine/EngineLog.h"
#include "TavrinCore/engine/EngineState.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/transport/TransportRenderer.h"

namespace tavrin {

// The one engine of the application: it owns the renderer, the song on stage
// and the show, and tells the band where they are. Made only through
// create(); every callback it hands out holds it weakly, so a released engine
// is never called back. Main thread only, like every operation here.
class MultitrackEngine : public std::enable_shared_from_this<MultitrackEngine> {
 public:
  static constexpr double pollInterval = 0.04;

  struct Options {
    // Stamps log lines; the local time of day when not given.
    std::function<std::string()> timeOfDay;
    // First stage-message sequence; from the time of day when not given.
    std::optional<uint32_t> stageMessageSequence;
  };

  // Builds the engine, logs what it had to go without, and starts the poll
  // timer on `queue`. The audio graph is not started here.
  static std::shared_ptr<MultitrackEngine> create(const HostClock& clock, MainQueue& queue,
                                                  Options options = {});
  ~MultitrackEngine();
  MultitrackEngine(const MultitrackEngine&) = delete;
  MultitrackEngine& operator=(const MultitrackEngine&) = delete;

  const EngineState& state() const { return state_; }
  TransportRenderer& renderer() { return *renderer_; }

  // ---- Log ----
  void appendLog(const std::string& message);
  const std::vector<std::string>& log() const { return log_.lines(); }

  // ---- Transport settings ----
  // The song end typed by the user, on the published song's tempo map.
  std::optional<int64_t> endTick(std::string_view parsing) const;
  Quantization quantization() const { return state_.launchQuantization; }
  void setQuantization(Quantization quantization);
  void setShowQuantization(Quantization quantization);
  bool hasSong() const { return false; }

  // ---- Stage messages ----
  void sendStageMessage(const std::string& text, std::optional<Uuid> target,
                        std::optional<int64_t> forBars);
  void clearStageMessage();

  // ---- Poll ----
  // Runs from the poll timer while a song is current.
  void poll();
  int64_t polls() const { return polls_; }

 private:
  MultitrackEngine(const HostClock& clock, MainQueue& queue, Options options);
  void start();
  void teardown();

  const HostClock& clock_;
  MainQueue& queue_;
  EngineState state_;
  EngineLog log_;
  std::unique_ptr<TransportRenderer> renderer_;
  std::optional<MainQueue::TimerId> pollTimer_;
  int64_t polls_ = 0;
};

}  // namespace tavrin
