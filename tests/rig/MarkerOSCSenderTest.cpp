#include <gtest/gtest.h>

#include "TavrinCore/osc/OSCUDPServer.h"
#include "TavrinCore/rig/MarkerOSCSender.h"
#include "osc/Waiter.h"

namespace tavrin {

TEST(MarkerOSC, ArgumentsReadAsTheirTypes) {
  EXPECT_EQ(oscArguments("1 -2 2.5 true F hello  x1 2147483648 "),
            (std::vector<OSCValue>{1, -2, 2.5f, true, false, "hello", "x1", 2147483648.0f}));
  EXPECT_TRUE(oscArguments("").empty());
  EXPECT_EQ(oscArguments("nan inf"), (std::vector<OSCValue>{"nan", "inf"}));
}

TEST(MarkerOSC, SendsThroughOneClientPerHostAndPort) {
  test::Waiter w;
  std::vector<OSCMessage> got;
  OSCUDPServer lights;
  lights.setBindAddress("127.0.0.1");
  lights.setOnPacket([&](const OSCPacket& p, const OSCPeer&, int64_t) {
    w.update([&] { got.push_back(*p.message()); });
  });
  lights.start(0);
  MarkerOSCSender sender;
  MarkerAction::Osc action{"127.0.0.1", lights.state().port, "/lights/cue", "12 go"};
  EXPECT_TRUE(sender.send(action));
  EXPECT_TRUE(sender.send(action));
  EXPECT_FALSE(sender.send({"127.0.0.1", 70000, "/x", ""}));
  ASSERT_TRUE(w.waitFor([&] { return got.size() == 2; }));
  EXPECT_EQ(got[0], OSCMessage("/lights/cue", {12, "go"}));
  EXPECT_EQ(sender.clientCount(), 1u);
}

}  // namespace tavrin
