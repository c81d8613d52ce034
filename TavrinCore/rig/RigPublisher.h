#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/Published.h"
#include "TavrinCore/rig/RigEngine.h"
#include "TavrinCore/rig/RigServer.h"

namespace tavrin {

// Feeds the rig server from the engine: the clock `pollHz` times a second,
// the whole state on every change the engine announces; connects the
// server's hooks back to the engine. Main thread only.
class RigPublisher {
 public:
  RigPublisher(std::weak_ptr<RigEngine> engine, std::string rigName, MainQueue& mainQueue,
               const HostClock& clock = SystemHostClock::shared());
  ~RigPublisher();

  // Never throws: a failure lands in lastError and leaves the publisher stopped.
  void start(uint16_t port, bool advertise, ServiceAdvertiser* advertiser = nullptr);
  void stop();
  // Offers the engine's clock once.
  void refresh();
  // Schedules one full state publication on the main queue.
  void refreshState();

  RigServer& server() { return server_; }
  Published<bool> isRunning{false};
  Published<std::optional<std::string>> lastError;
  double pollHz = 10;

 private:
  void publishAll();
  static void describeScoreLanes(RigSong& song, const std::map<Uuid, ScoreBlob>& blobs);
  std::shared_ptr<RigEngine> engine() const { return engine_.lock(); }

  std::weak_ptr<RigEngine> engine_;
  MainQueue& main_;
  RigServer server_;
  std::shared_ptr<bool> alive_;
  std::optional<MainQueue::TimerId> timer_;
  std::vector<Subscription> subscriptions_;
};

}  // namespace tavrin
