#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "TavrinCore/osc/OSCPacket.h"
#include "TavrinCore/osc/OSCPeer.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/realtime/AtomicInt64.h"

namespace tavrin {

struct OSCServerState {
  enum class Kind { idle, starting, ready, failed };
  Kind kind = Kind::idle;
  uint16_t port = 0;  // ready
  std::string error;  // failed

  static OSCServerState idle() { return {}; }
  static OSCServerState starting() { return {Kind::starting, 0, {}}; }
  static OSCServerState ready(uint16_t p) { return {Kind::ready, p, {}}; }
  static OSCServerState failed(std::string e) { return {Kind::failed, 0, std::move(e)}; }
  bool operator==(const OSCServerState&) const = default;
};

// Announces a service on the local network (Avahi in the application, an
// in-process directory in tests). Owned by whoever starts the server.
class ServiceAdvertiser {
 public:
  virtual ~ServiceAdvertiser() = default;
  virtual void advertise(const std::string& name, const std::string& type, uint16_t port) = 0;
  virtual void withdraw() = 0;
};

// The listening end of OSC over UDP: one dual-stack socket with its own table
// of peers (endpoints that have sent something), on its own network thread
// ("tavrin.osc.server"). Every network callback, the peer table and all sends
// run on that thread; onPacket is called there, and its owner hops to the
// main thread itself.
class OSCUDPServer {
 public:
  using PacketHandler = std::function<void(const OSCPacket&, const OSCPeer&, int64_t arrivalNs)>;
  using StateHandler = std::function<void(const OSCServerState&)>;
  using LogHandler = std::function<void(const std::string&)>;

  // Peers kept at once; a flood of spoofed senders cannot grow the table
  // beyond this (the oldest is dropped).
  static constexpr size_t kMaxPeers = 256;
  // A datagram that does not decode is logged once per sender per this long.
  static constexpr int64_t kRefusalLogIntervalNs = 10'000'000'000;

  explicit OSCUDPServer(const HostClock& clock = SystemHostClock::shared(),
                        std::string label = "tavrin.osc.server");
  ~OSCUDPServer();
  OSCUDPServer(const OSCUDPServer&) = delete;
  OSCUDPServer& operator=(const OSCUDPServer&) = delete;

  // Throws Error when the socket cannot be bound (every 16-bit port number
  // is valid here, so "bad port" cannot arise). An advertiser, when given,
  // announces the bound port under the name.
  void start(uint16_t port, std::optional<std::string> serviceName = std::nullopt,
             const std::string& serviceType = "_tavrin._udp",
             ServiceAdvertiser* advertiser = nullptr);
  void stop();
  // The address to bind instead of every interface ("127.0.0.1", "::1");
  // tests keep their traffic on loopback with it. Takes effect at start().
  void setBindAddress(std::string address);

  // Encodes here, sends on the network thread; dropped for unknown peers.
  void send(const OSCPacket& packet, const OSCPeer& peer);
  // Network thread only (the pong).
  void sendImmediately(const OSCPacket& packet, const OSCPeer& peer);
  void forget(const OSCPeer& peer);

  OSCServerState state() const;
  // Set before start().
  void setOnPacket(PacketHandler h);
  void setOnState(StateHandler h);
  void setOnLog(LogHandler h);

  AtomicInt64 packetsIn;
  AtomicInt64 packetsOut;
  AtomicInt64 decodeErrors;

  // Tests: runs a job on the network thread and waits for it.
  void syncOnQueue(std::function<void()> job);
  bool isOnQueue() const;

 public:
  struct Impl;  // the socket side, defined with the transport

 private:
  void setState(OSCServerState s);
  std::shared_ptr<Impl> impl_;
  mutable std::mutex stateLock_;
  OSCServerState state_;
};

}  // namespace tavrin
