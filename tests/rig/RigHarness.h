#pragma once

#include <sys/socket.h>

#include <asio.hpp>

#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/rig/RigServer.h"
#include "osc/Waiter.h"

namespace tavrin::test {

// Small documents for the rig to publish.
inline RigSong rigSong(std::string name, double endSeconds = 0) {
  RigSong s;
  s.id = Uuid::random();
  s.name = std::move(name);
  s.endSeconds = endSeconds;
  s.lengthSeconds = endSeconds;
  return s;
}
inline RigSetlistInfo rigSetlist(std::string name, const std::vector<std::string>& titles = {}) {
  RigSetlistInfo info;
  info.name = std::move(name);
  for (const auto& t : titles) {
    RigSetlistEntry e;
    e.id = Uuid::random();
    e.title = t;
    info.entries.push_back(e);
  }
  return info;
}

// A rig server on loopback with a manual clock and a main queue the test
// pumps: every datagram hops to the main queue, and the test runs it there.
struct RigHarness {
  ManualHostClock clock{1'000'000'000};
  MainQueue main{clock};
  Waiter wake;
  uint64_t posts = 0;
  RigServer server{"Rig", main, clock};
  uint16_t port = 0;
  std::vector<std::string> logs;

  RigHarness() {
    main.setWakeUp([this] { wake.update([&] { ++posts; }); });
    server.onLog = [this](const std::string& line) { logs.push_back(line); };
    server.transport().setBindAddress("127.0.0.1");
    server.start(0, false);
    port = *server.port();
  }
  // Runs main-queue work until the predicate holds; bounded.
  bool pumpUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 200; ++i) {
      main.runDue();
      if (done()) return true;
      uint64_t seen;
      {
        std::lock_guard lock(wake.mutex());
        seen = posts;
      }
      wake.waitStep([&] { return posts != seen; });
    }
    main.runDue();
    return done();
  }
};

// A satellite's socket on loopback that sends OSC and reads the rig's replies.
struct FakeSatellite {
  asio::io_context io;
  asio::ip::udp::socket socket{io, asio::ip::udp::v4()};
  asio::ip::udp::endpoint rig;

  explicit FakeSatellite(uint16_t rigPort) : rig(asio::ip::make_address("127.0.0.1"), rigPort) {
    socket.bind({asio::ip::make_address("127.0.0.1"), 0});
    timeval tv{20, 0};  // generous: only a broken rig lets it run out
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  std::string key() const { return "127.0.0.1:" + std::to_string(socket.local_endpoint().port()); }
  void send(const OSCMessage& m) { socket.send_to(asio::buffer(m.encode()), rig); }
  // The next message from the rig, or nothing when none comes.
  std::optional<OSCMessage> receive() {
    std::vector<char> buffer(65536);
    asio::ip::udp::endpoint from;
    std::error_code ec;
    const size_t n = socket.receive_from(asio::buffer(buffer), from, 0, ec);
    if (ec) return std::nullopt;
    return OSCPacket::decode(std::string_view(buffer.data(), n)).messages().at(0);
  }
  // Messages up to and including the first on the address.
  std::vector<OSCMessage> receiveUntil(const std::string& address) {
    std::vector<OSCMessage> out;
    for (int i = 0; i < 10000; ++i) {
      auto m = receive();
      if (!m) break;
      out.push_back(*m);
      if (m->address == address) break;
    }
    return out;
  }
};

}  // namespace tavrin::test
