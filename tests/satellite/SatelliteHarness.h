#pragma once

#include <asio.hpp>
#include <functional>
#include <string>
#include <vector>

#include "TavrinCore/rig/wire/RigProtocol.h"
#include "TavrinCore/satellite/SatelliteClient.h"
#include "osc/Waiter.h"

namespace tavrin::satellitetest {

constexpr int64_t kSec = 1'000'000'000;
using State = SatelliteClient::State;

inline OSCPacket clockPacket(uint32_t sequence, uint64_t generation = 1, int64_t anchorHostNs = 0,
                             int32_t songIndex = 0) {
  RigClock c;
  c.sequence = sequence;
  c.generation = generation;
  c.anchorHostNs = anchorHostNs;
  c.songIndex = songIndex;
  c.isPlaying = true;
  return OSCPacket(c.oscMessage());
}

inline OSCPacket pong(int64_t t1, int64_t t2, int64_t t3) {
  return OSCPacket(OSCMessage(RigProtocol::pong, {OSCValue(t1), OSCValue(t2), OSCValue(t3)}));
}

// A rig that never answers: a loopback socket that only collects what the
// client sends.
struct SilentRig {
  asio::io_context io;
  asio::ip::udp::socket socket{io, asio::ip::udp::v4()};
  SilentRig() {
    socket.bind({asio::ip::make_address("127.0.0.1"), 0});
    socket.non_blocking(true);
  }
  uint16_t port() const { return socket.local_endpoint().port(); }
  // Every datagram waiting now (loopback delivers as the send returns).
  std::vector<OSCMessage> drain() {
    std::vector<OSCMessage> out;
    std::vector<char> buffer(65536);
    for (int i = 0; i < 10000; ++i) {
      std::error_code ec;
      asio::ip::udp::endpoint from;
      const size_t n = socket.receive_from(asio::buffer(buffer), from, 0, ec);
      if (ec) break;
      for (auto& m : OSCPacket::decode(std::string_view(buffer.data(), n)).messages())
        out.push_back(m);
    }
    return out;
  }
};

// A client on a manual clock and a main queue the test pumps.
struct ClientHarness {
  ManualHostClock clock{10 * kSec};
  MainQueue main{clock};
  test::Waiter wake;
  uint64_t posts = 0;
  SatelliteClient client{"Pad", main, clock};
  std::vector<std::string> logs;
  std::vector<State> states;

  ClientHarness() {
    main.setWakeUp([this] { wake.update([&] { ++posts; }); });
    client.onLog = [this](const std::string& l) { logs.push_back(l); };
    client.onState = [this](const State& s) { states.push_back(s); };
  }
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
  // One tick of simulated time, then the transport's queue is flushed so
  // every datagram of the tick has left.
  void step() {
    main.advance(clock, 0.1);
    if (client.transport()) client.transport()->syncOnQueue([] {});
  }
};

}  // namespace tavrin::satellitetest
