#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <asio.hpp>

#include "TavrinCore/osc/OSCUDPClient.h"
#include "TavrinCore/osc/OSCUDPServer.h"
#include "osc/Waiter.h"

namespace tavrin {

namespace {

struct Received {
  std::vector<std::pair<OSCMessage, OSCPeer>> messages;
  std::vector<std::string> logs;
  std::vector<OSCServerState> states;
};

class ServerFixture {
 public:
  explicit ServerFixture(const char* bind = "127.0.0.1") {
    server.setBindAddress(bind);
    server.setOnPacket([this](const OSCPacket& p, const OSCPeer& peer, int64_t) {
      waiter.update([&] {
        for (auto& m : p.messages()) got.messages.emplace_back(m, peer);
      });
    });
    server.setOnLog(
        [this](const std::string& line) { waiter.update([&] { got.logs.push_back(line); }); });
    server.setOnState(
        [this](const OSCServerState& s) { waiter.update([&] { got.states.push_back(s); }); });
    server.start(0);
    port = server.state().port;
  }
  bool waitMessages(size_t n) {
    return waiter.waitFor([&] { return got.messages.size() >= n; });
  }
  // Declared before the server, so they outlive its network thread.
  test::Waiter waiter;
  Received got;
  OSCUDPServer server;
  uint16_t port = 0;
};

// Sends raw bytes from a socket of its own.
void sendRaw(const std::string& host, uint16_t port, const std::string& bytes,
             asio::ip::udp::socket* from = nullptr) {
  asio::io_context io;
  asio::ip::udp::endpoint to(asio::ip::make_address(host), port);
  if (from) {
    from->send_to(asio::buffer(bytes), to);
    return;
  }
  asio::ip::udp::socket s(io, to.protocol());
  s.send_to(asio::buffer(bytes), to);
}

}  // namespace

TEST(OSCUDP, ServerAndClientTalkOverLoopback) {
  ServerFixture f;
  ASSERT_EQ(f.got.states.size(), 3u);
  EXPECT_EQ(f.got.states[0].kind, OSCServerState::Kind::idle);
  EXPECT_EQ(f.got.states[1].kind, OSCServerState::Kind::starting);
  EXPECT_EQ(f.got.states[2], OSCServerState::ready(f.port));
  ASSERT_NE(f.port, 0);

  test::Waiter clientWaiter;
  std::vector<OSCMessage> replies;
  OSCUDPClient client("127.0.0.1", f.port);
  client.setOnPacket([&](const OSCPacket& p, int64_t) {
    clientWaiter.update([&] { replies.push_back(*p.message()); });
  });
  // Not started: nothing leaves.
  client.send(OSCMessage("/early"));
  client.syncOnQueue([] {});
  EXPECT_EQ(client.packetsOut.load(), 0);

  client.start();
  client.send(OSCMessage("/hello", {1}));
  ASSERT_TRUE(f.waitMessages(1));
  const OSCPeer peer = f.got.messages[0].second;
  EXPECT_EQ(peer.description(), "127.0.0.1:" + std::to_string(client.localPort()));
  EXPECT_EQ(f.got.messages[0].first, OSCMessage("/hello", {1}));

  f.server.send(OSCMessage("/welcome", {"rig"}), peer);
  ASSERT_TRUE(clientWaiter.waitFor([&] { return replies.size() == 1; }));
  EXPECT_EQ(replies[0].address, "/welcome");

  // A peer that never sent anything gets nothing, and nothing is counted.
  const int64_t out = f.server.packetsOut.load();
  f.server.send(OSCMessage("/x"), OSCPeer::v4(127, 0, 0, 1, 9));
  f.server.syncOnQueue([] {});
  EXPECT_EQ(f.server.packetsOut.load(), out);

  // A forgotten peer is a stranger until it sends again.
  f.server.forget(peer);
  f.server.send(OSCMessage("/x"), peer);
  f.server.syncOnQueue([] {});
  EXPECT_EQ(f.server.packetsOut.load(), out);
}

TEST(OSCUDP, RefusedDatagramsAreCountedAndLoggedOncePerSender) {
  ServerFixture f;
  asio::io_context io;
  asio::ip::udp::socket s(io, asio::ip::udp::v4());
  s.bind({asio::ip::make_address("127.0.0.1"), 0});
  sendRaw("127.0.0.1", f.port, "abc", &s);
  sendRaw("127.0.0.1", f.port, "/a\0\0", &s);  // also refused: no type tags
  sendRaw("127.0.0.1", f.port, "", &s);        // neither counted nor decoded
  sendRaw("127.0.0.1", f.port, OSCMessage("/ok").encode(), &s);
  ASSERT_TRUE(f.waitMessages(1));
  EXPECT_EQ(f.server.packetsIn.load(), 3);
  EXPECT_EQ(f.server.decodeErrors.load(), 2);
  std::lock_guard lock(f.waiter.mutex());
  ASSERT_EQ(f.got.logs.size(), 1u);
  EXPECT_EQ(f.got.logs[0], "OSC: packet shorter than 4 bytes from 127.0.0.1:" +
                               std::to_string(s.local_endpoint().port()));
}

TEST(OSCUDP, PortUnreachableNeverEndsTheClientsReceiveLoop) {
  // Find a free port, then close it so a first send draws ICMP "port
  // unreachable" onto the connected client socket.
  uint16_t port = 0;
  {
    ServerFixture probe;
    port = probe.port;
  }
  test::Waiter w;
  std::vector<std::string> got;
  test::Waiter sw;
  std::optional<OSCPeer> peer;
  OSCUDPClient client("127.0.0.1", port);
  client.setOnPacket(
      [&](const OSCPacket& p, int64_t) { w.update([&] { got.push_back(p.message()->address); }); });
  client.start();
  client.send(OSCMessage("/into/the/void"));
  client.send(OSCMessage("/again"));
  client.syncOnQueue([] {});

  OSCUDPServer server;
  server.setBindAddress("127.0.0.1");
  server.setOnPacket(
      [&](const OSCPacket&, const OSCPeer& p, int64_t) { sw.update([&] { peer = p; }); });
  server.start(port);
  // Bounded: the first datagrams may still be refused while the port opens.
  for (int i = 0; i < 200 && !sw.waitStep([&] { return peer.has_value(); }); ++i)
    client.send(OSCMessage("/ping"));
  ASSERT_TRUE(peer.has_value());
  server.send(OSCMessage("/pong"), *peer);
  ASSERT_TRUE(w.waitFor([&] { return !got.empty(); }));
  EXPECT_EQ(got[0], "/pong");
}

TEST(OSCUDP, DualStackSocketPrintsIPv6Peers) {
  ServerFixture f("::1");
  OSCUDPClient client("::1", f.port);
  client.start();
  client.send(OSCMessage("/v6"));
  ASSERT_TRUE(f.waitMessages(1));
  EXPECT_EQ(f.got.messages[0].second.description(), "::1:" + std::to_string(client.localPort()));
}

TEST(OSCUDP, ClientStopAfterSendsItsLastPacketAndDropsLaterOnes) {
  ServerFixture f;
  std::vector<OSCClientState::Kind> states;
  std::mutex m;
  OSCUDPClient client("127.0.0.1", f.port);
  client.setOnState([&](const OSCClientState& s) {
    std::lock_guard lock(m);
    states.push_back(s.kind);
  });
  client.start();
  client.stopAfter(OSCMessage("/tavrin/bye"));
  client.send(OSCMessage("/late"));
  ASSERT_TRUE(f.waitMessages(1));
  client.syncOnQueue([] {});
  EXPECT_EQ(client.packetsOut.load(), 1);
  EXPECT_EQ(f.got.messages[0].first.address, "/tavrin/bye");
  std::lock_guard lock(m);
  EXPECT_EQ(states, (std::vector<OSCClientState::Kind>{OSCClientState::Kind::connecting,
                                                       OSCClientState::Kind::ready,
                                                       OSCClientState::Kind::idle}));
}

}  // namespace tavrin

namespace tavrin {

TEST(OSCUDP, AClientReachesAServiceTheBrowserFound) {
  InProcessServiceDirectory directory;
  auto advertiser = directory.makeAdvertiser();
  ServerFixture f;
  advertiser->advertise("Stage Rig", "_tavrin._udp", f.port);
  std::vector<FoundService> found;
  auto browsing = directory.browse(
      "_tavrin._udp", [&](const std::vector<FoundService>& l) { found = l; }, nullptr);
  ASSERT_EQ(found.size(), 1u);

  test::Waiter clientWaiter;
  std::vector<OSCClientState> states;
  OSCUDPClient client(found[0], directory);
  client.setOnState(
      [&](const OSCClientState& s) { clientWaiter.update([&] { states.push_back(s); }); });
  client.start();
  ASSERT_TRUE(clientWaiter.waitFor([&] { return states.size() >= 2; }));
  EXPECT_EQ(states[1].kind, OSCClientState::Kind::ready);
  client.send(OSCMessage("/found", {int32_t(7)}));
  ASSERT_TRUE(f.waitMessages(1));
  EXPECT_EQ(f.got.messages[0].first.address, "/found");

  // The rig goes away: the next start reports that the service is gone.
  advertiser->withdraw();
  client.start();
  ASSERT_TRUE(clientWaiter.waitFor([&] { return states.size() >= 4; }));
  EXPECT_EQ(states[3], (OSCClientState{OSCClientState::Kind::failed,
                                       "OSC: the service \"Stage Rig\" could not be found"}));
}

}  // namespace tavrin
