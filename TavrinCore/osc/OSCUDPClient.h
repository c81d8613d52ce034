#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "TavrinCore/osc/OSCPacket.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/realtime/AtomicInt64.h"

namespace tavrin {

struct OSCClientState {
  enum class Kind { idle, connecting, ready, failed };
  Kind kind = Kind::idle;
  std::string error;
  bool operator==(const OSCClientState&) const = default;
};

// The sending end of OSC over UDP: one connected socket to a fixed host and
// port, on its own network thread ("tavrin.osc.client"). Replies from that
// endpoint are decoded and handed to onPacket there. It never reconnects by
// itself; the owner watches the state and starts again.
class OSCUDPClient {
 public:
  using PacketHandler = std::function<void(const OSCPacket&, int64_t arrivalNs)>;
  using StateHandler = std::function<void(const OSCClientState&)>;

  OSCUDPClient(std::string host, uint16_t port, const HostClock& clock = SystemHostClock::shared(),
               std::string label = "tavrin.osc.client");
  ~OSCUDPClient();
  OSCUDPClient(const OSCUDPClient&) = delete;
  OSCUDPClient& operator=(const OSCUDPClient&) = delete;

  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }

  // Opens (or reopens) the socket; reports connecting at once, then ready or
  // failed (a host that cannot be resolved) from the network thread.
  void start();
  // Encodes here, sends on the network thread; dropped while not started.
  void send(const OSCPacket& packet);
  // Network thread only.
  void sendNow(const OSCPacket& packet);
  void stop();
  // Sends one last packet, then closes. Later sends are dropped.
  void stopAfter(const OSCPacket& packet);

  void setOnPacket(PacketHandler h);
  void setOnState(StateHandler h);

  // The local port of the open socket, 0 when closed (tests).
  uint16_t localPort() const;
  void syncOnQueue(std::function<void()> job);

  AtomicInt64 packetsIn;
  AtomicInt64 packetsOut;
  AtomicInt64 decodeErrors;

  struct Impl;

 private:
  void report(const OSCClientState& s);
  std::string host_;
  uint16_t port_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin
