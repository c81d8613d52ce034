#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/osc/OSCPacket.h"
#include "TavrinCore/osc/OSCUDPClient.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/rig/RigServer.h"
#include "TavrinCore/rig/wire/RigClock.h"
#include "TavrinCore/rig/wire/RigPosition.h"
#include "TavrinCore/rig/wire/RigSong.h"
#include "TavrinCore/satellite/ClockOffsetEstimator.h"

namespace tavrin {

// A satellite screen's one link to the rig: joins it, keeps the link alive,
// follows the rig clock and turns it into a position on this host's clock.
// Main thread only; the transport hands its packets over through MainQueue.
class SatelliteClient {
 public:
  struct State {
    enum class Kind { idle, connecting, waitingForRig, connected, failed };
    Kind kind = Kind::idle;
    std::string text;  // the rig name when connected, the failure when failed

    static State idle() { return {Kind::idle, {}}; }
    static State connecting() { return {Kind::connecting, {}}; }
    static State waitingForRig() { return {Kind::waitingForRig, {}}; }
    static State connected(std::string rigName) { return {Kind::connected, std::move(rigName)}; }
    static State failed(std::string text) { return {Kind::failed, std::move(text)}; }
    std::string label() const;
    bool operator==(const State& o) const {
      if (kind != o.kind) return false;
      return (kind == Kind::connected || kind == Kind::failed) ? text == o.text : true;
    }
  };

  static constexpr int64_t maxAnnounceLeadNs = 500'000'000;

  SatelliteClient(std::string name, MainQueue& mainQueue,
                  const HostClock& clock = SystemHostClock::shared());
  ~SatelliteClient();
  SatelliteClient(const SatelliteClient&) = delete;
  SatelliteClient& operator=(const SatelliteClient&) = delete;

  void connect(const std::string& host, uint16_t port);
  void disconnect();
  void reconnect();

  // Incoming rig traffic, with the host time the datagram arrived.
  void handlePacket(const OSCPacket& packet, int64_t receivedAtNs);
  void handleMarksIndex(const std::vector<OSCValue>& arguments);
  // The 0.1 s tick; the timer calls it, tests may too.
  void tick();

  std::optional<RigClock> clockAt(int64_t rigHostNs) const;
  std::optional<RigPosition> position(int64_t localNs) const;
  // The current, upcoming or previous song of that entry; null when none is held.
  const RigSong* heldSong(int32_t entry) const;

  static OSCMessage hello(const std::string& name, const std::optional<Uuid>& playerID,
                          SatelliteDevice device);
  // Stamps the ping with this host's time and sends it: on the transport's
  // own thread, so the stamp is as late as it can be.
  static void sendStampedPing(std::vector<OSCValue> arguments, OSCUDPClient& via,
                              const HostClock& clock);
  std::vector<OSCValue> pingArguments() const;

  // Settings.
  std::string name;
  SatelliteDevice device = SatelliteDevice::iPad;
  std::optional<Uuid> playerID;
  ClockOffsetEstimator estimator;
  double pongTimeoutSeconds = 4.0;

  // Published values (read by views; written only here).
  State state;
  std::optional<RigClock> clock;
  std::optional<RigClock> previousClock;
  std::optional<RigSong> song, upcomingSong, previousSong;
  std::optional<RigLanding> landing;
  std::optional<ClockOffsetEstimator::Estimate> sync, lastSync;
  int64_t pingsSent = 0, pongsReceived = 0, clocksReceived = 0, staleClocksIgnored = 0,
          requestsSent = 0, reconnects = 0;
  int64_t lastClockAtNs = 0;
  std::string endpointDescription;
  bool authRequired = false, isAuthenticated = false, authRefused = false;
  std::string nonce;
  std::optional<RigStageMessage> message;
  std::optional<uint32_t> dismissedMessage;
  int64_t assignsReceived = 0;
  std::function<void(const Uuid&)> onAssign;

  // The stage message to put on screen: not dismissed, not empty, and meant
  // for everybody or for this satellite's player.
  std::optional<RigStageMessage> visibleMessage() const;
  void dismissMessage();
  // Reads "/tavrin/message": text, target UUID text (empty for all), sequence.
  static std::optional<RigStageMessage> readStageMessage(const OSCMessage& m);
  std::map<Uuid, uint32_t> marksIndex;
  std::map<Uuid, uint32_t> marksHashes;
  int64_t lastMarksRequestNs = 0;

  std::function<void(const std::string&)> onLog;
  std::function<void(const std::map<Uuid, uint32_t>&)> onMarksIndex;
  // Called whenever `state` changes (the views' subscription).
  std::function<void(const State&)> onState;

  // Read-only for tests and the status line.
  bool welcomed() const { return welcomed_; }
  int64_t ticks() const { return ticks_; }
  bool isRunning() const { return timer_.has_value(); }
  OSCUDPClient* transport() const { return transport_.get(); }

 private:
  void start(std::unique_ptr<OSCUDPClient> transport, std::string description);
  void attach(std::unique_ptr<OSCUDPClient> transport);
  void transportStateChanged(const OSCClientState& s);
  void sendHello();
  void sendPing();
  void request(const std::string& what);
  void setState(State s);
  void log(const std::string& line) const;
  void handleMessage(const OSCMessage& m, int64_t at);
  void retire(std::unique_ptr<OSCUDPClient> transport);

  MainQueue& main_;
  const HostClock& hostClock_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::unique_ptr<OSCUDPClient> transport_;
  std::optional<MainQueue::TimerId> timer_;
  std::optional<std::pair<std::string, uint16_t>> endpoint_;
  int64_t ticks_ = 0;
  bool welcomed_ = false;
  int64_t lastPongAtNs_ = 0;
  int64_t transportStartedAtNs_ = 0;
  int64_t lastLogTickNs_ = 0;
};

}  // namespace tavrin
