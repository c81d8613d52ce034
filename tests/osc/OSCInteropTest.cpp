#include <gtest/gtest.h>

#include <asio.hpp>

#include "TavrinCore/osc/OSCUDPClient.h"
#include "TavrinCore/rig/wire/RigClock.h"
#include "osc/Subprocess.h"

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

  client.send(OSCMessage("/all", {int32_t(-7), 1.5f, "text", OSCValue::blob("abc"),
                                  int64_t(1) << 40, 2.25, OSCTimetag{0x0000000100000002ull}, true,
                                  false, OSCValue::nil(), OSCValue::impulse()}));
  RigClock clock;
  clock.generation = 3;
  clock.isPlaying = true;
  clock.anchorSeconds = 1.5;
  client.send(clock.oscMessage());
  for (int i = 0; i < 200 && lineOf(dump.text(), "/tavrin/clock").empty(); ++i) dump.readStep();

  EXPECT_EQ(lineOf(dump.text(), "/all"),
            "/all ifsbhdtTFNI -7 1.500000 \"text\" [3b 0x61 0x62 0x63] 1099511627776 2.250000 "
            "00000001.00000002 #T #F Nil Infinitum");
  const std::string clockLine = lineOf(dump.text(), "/tavrin/clock");
  std::string tags;
  for (const auto& a : clock.oscMessage().arguments) tags.push_back(a.typeTag());
  ASSERT_EQ(tags.size(), 36u);
  EXPECT_EQ(clockLine.substr(0, clockLine.find(' ', 15)), "/tavrin/clock " + tags);
  EXPECT_NE(clockLine.find(" 3 #T 1.500000 "), std::string::npos);
}

}  // namespace tavrin
