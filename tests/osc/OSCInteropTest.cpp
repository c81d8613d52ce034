#include <gtest/gtest.h>

#include <asio.hpp>

#include "TavrinCore/osc/OSCUDPClient.h"
#include "TavrinCore/osc/OSCUDPServer.h"
#include "TavrinCore/rig/wire/RigClock.h"
#include "osc/Subprocess.h"
#include "osc/Waiter.h"

namespace tavrin {

namespace {

uint16_t freeLoopbackPort() {
  asio::io_context io;
  asio::ip::udp::socket s(io, {asio::ip::make_address("127.0.0.1"), 0});
  return s.local_endpoint().port();
}

std::string lineOf(const std::string& text, const std::string& address) {
  const size_t at = text.find(" " + address + " ");
  if (at == std::string::npos) return {};
  const size_t end = text.find('\n', at);
  return text.substr(at + 1, end - at - 1);
}

OSCMessage everyType() {
  return OSCMessage("/all", {int32_t(-7), 1.5f, "text", OSCValue::blob("abc"), int64_t(1) << 40,
                             2.25, OSCTimetag{0x0000000100000002ull}, true, false, OSCValue::nil(),
                             OSCValue::impulse()});
}

const char* kEveryTypeLine =
    "/all ifsbhdtTFNI -7 1.500000 \"text\" [3b 0x61 0x62 0x63] 1099511627776 2.250000 "
    "00000001.00000002 #T #F Nil Infinitum";

}  // namespace

// liblo's own dump tool reads every type our client sends.
TEST(OSCInterop, OscdumpPrintsWhatTheClientSends) {
  const uint16_t port = freeLoopbackPort();
  test::Subprocess dump({"oscdump", "-L", std::to_string(port)});
  OSCUDPClient client("127.0.0.1", port);
  client.start();
  // Bounded: probes until the dump tool has opened its port.
  bool ready = false;
  for (int i = 0; i < 200 && !ready; ++i) {
    client.send(OSCMessage("/probe"));
    ready = dump.readStep().find(" /probe ") != std::string::npos;
  }
  ASSERT_TRUE(ready);

  client.send(everyType());
  RigClock clock;
  clock.generation = 3;
  clock.isPlaying = true;
  clock.anchorSeconds = 1.5;
  client.send(clock.oscMessage());
  for (int i = 0; i < 200 && lineOf(dump.text(), "/tavrin/clock").empty(); ++i) dump.readStep();

  EXPECT_EQ(lineOf(dump.text(), "/all"), kEveryTypeLine);
  const std::string clockLine = lineOf(dump.text(), "/tavrin/clock");
  std::string tags;
  for (const auto& a : clock.oscMessage().arguments) tags.push_back(a.typeTag());
  ASSERT_EQ(tags.size(), 36u);
  EXPECT_EQ(clockLine.substr(0, clockLine.find(' ', 15)), "/tavrin/clock " + tags);
  EXPECT_NE(clockLine.find(" 3 #T 1.500000 "), std::string::npos);
}

// The server answers its peers in the same wire format: a peer's port is
// handed to the dump tool once the peer has been heard, and the server's
// replies reach it there.
TEST(OSCInterop, OscdumpPrintsWhatTheServerSends) {
  test::Waiter waiter;
  std::optional<OSCPeer> heard;
  OSCUDPServer server;
  server.setBindAddress("127.0.0.1");
  server.setOnPacket([&](const OSCPacket&, const OSCPeer& peer, int64_t) {
    waiter.update([&] { heard = peer; });
  });
  server.start(0);
  uint16_t port = 0;
  {
    asio::io_context io;
    asio::ip::udp::socket s(io, {asio::ip::make_address("127.0.0.1"), 0});
    port = s.local_endpoint().port();
    const std::string hello = OSCMessage("/tavrin/hello", {"dump", 1}).encode();
    s.send_to(asio::buffer(hello), {asio::ip::make_address("127.0.0.1"), server.state().port});
    ASSERT_TRUE(waiter.waitFor([&] { return heard.has_value(); }));
  }
  ASSERT_EQ(heard->port, port);
  test::Subprocess dump({"oscdump", "-L", std::to_string(port)});
  bool ready = false;
  for (int i = 0; i < 200 && !ready; ++i) {
    server.send(OSCMessage("/probe"), *heard);
    ready = dump.readStep().find(" /probe ") != std::string::npos;
  }
  ASSERT_TRUE(ready);
  server.send(everyType(), *heard);
  RigClock clock;
  clock.sequence = 12;
  clock.landing = RigLanding{{1, 960, -1, 0}, 2, 77, false};
  server.send(clock.oscMessage(), *heard);
  for (int i = 0; i < 200 && lineOf(dump.text(), "/tavrin/clock").empty(); ++i) dump.readStep();
  EXPECT_EQ(lineOf(dump.text(), "/all"), kEveryTypeLine);
  const std::string clockLine = lineOf(dump.text(), "/tavrin/clock");
  std::string tags;
  for (const auto& a : clock.oscMessage().arguments) tags.push_back(a.typeTag());
  EXPECT_EQ(clockLine.substr(0, clockLine.find(' ', 15)), "/tavrin/clock " + tags);
  // The landing's id and planned flag in their places (arguments 22 and 28).
  EXPECT_NE(clockLine.find(" 77 1 960 2 -1 0 #F "), std::string::npos) << clockLine;
  server.stop();
}

}  // namespace tavrin
