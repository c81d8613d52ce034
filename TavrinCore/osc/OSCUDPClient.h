#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TavrinCore/osc/OSCPacket.h"
#include "TavrinCore/osc/ServiceDirectory.h"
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
// port, or to a service found on the network, on its own network thread
// ("tavrin.osc.client"). Replies from that endpoint are decoded and handed to
// onPacket there. It never reconnects by itself; the owner watches the state
// and starts again.
class OSCUDPClient {
 public:
  using PacketHandler = std::function<void(const OSCPacket&, int64_t arrivalNs)>;
  using StateHandler = std::function<void(const OSCClientState&)>;

  OSCUDPClient(std::string host, uint16_t port, const HostClock& clock = SystemHostClock::shared(),
               std::string label = "tavrin.osc.client");
  // A service the rig browser found. Each start() looks up where it lives
  // through the directory (which must outlive the client) and connects there;
  // a service that is gone reports failed.
  OSCUDPClient(FoundService service, ServiceDirectory& directory,
               const HostClock& clock = SystemHostClock::shared(),
               std::string label = "tavrin.osc.client");
  ~OSCUDPClient();
  OSCUDPClient(const OSCUDPClient&) = delete;
  OSCUDPClient& operator=(const OSCUDPClient&) = delete;

  // For a found service: empty and 0 (it is looked up at each start).
  const std::string& host() const { return host_; }
  uint16_t port() const { return port_; }
  const std::optional<FoundService>& service() const { return service_; }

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
  std::optional<FoundService> service_;
  ServiceDirectory* directory_ = nullptr;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavrin
