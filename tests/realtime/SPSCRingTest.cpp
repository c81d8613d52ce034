#include <gtest/gtest.h>

#include <thread>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/realtime/SPSCRing.h"

namespace tavrin {

namespace {
struct Command {
  int64_t sequence = -1;
  double value = 0;
  bool operator==(const Command&) const = default;
};
}  // namespace

TEST(SPSCRing, CapacityOneHoldsOneElement) {
  SPSCRing<int> ring(1, 0);
  EXPECT_TRUE(ring.push(1));
  EXPECT_FALSE(ring.push(2));
  EXPECT_EQ(ring.pop(), 1);
  EXPECT_TRUE(ring.push(3));
  EXPECT_EQ(ring.pop(), 3);
  EXPECT_EQ(ring.pop(), std::nullopt);
}

TEST(SPSCRing, EverySlotIsUsableAndSequenceNumbersWrap) {
  SPSCRing<int> ring(3, -1);
  EXPECT_TRUE(ring.push(10));
  EXPECT_TRUE(ring.push(11));
  EXPECT_TRUE(ring.push(12));
  EXPECT_EQ(ring.count(), 3);
  EXPECT_FALSE(ring.push(13));  // full: refused, nothing overwritten
  EXPECT_EQ(ring.pop(), 10);
  EXPECT_TRUE(ring.push(13));  // sequence number 3 lands in slot 0
  EXPECT_EQ(ring.pop(), 11);
  EXPECT_EQ(ring.pop(), 12);
  EXPECT_EQ(ring.pop(), 13);
  EXPECT_TRUE(ring.isEmpty());
}

TEST(SPSCRing, FreshRingIsEmptyAndCountersOnlyGrow) {
  SPSCRing<Command> ring(4, Command{});
  EXPECT_TRUE(ring.isEmpty());
  EXPECT_EQ(ring.pop(), std::nullopt);
  EXPECT_EQ(ring.popped(), 0);

  ring.push({1, 0});
  EXPECT_EQ(ring.pop()->sequence, 1);
  ring.push({2, 0});
  EXPECT_EQ(ring.pop()->sequence, 2);
  EXPECT_EQ(ring.pop(), std::nullopt);

  for (int i = 0; i < 8; ++i) {
    ring.push({i, 0});
    ring.pop();
  }
  EXPECT_EQ(ring.pushed(), 10);
  EXPECT_EQ(ring.popped(), 10);
}

TEST(SPSCRing, PushAndPopAreRealtimeSafe) {
  SPSCRing<Command> ring(8, Command{});
  RealtimeScope scope;
  for (int i = 0; i < 20; ++i) {
    ring.push({i, i * 0.5});
    ring.count();
    ring.pop();
  }
  EXPECT_TRUE(ring.isEmpty());
}

TEST(SPSCRing, KeepsOrderAndCountAcrossThreads) {
  constexpr int64_t kCount = 500000;
  SPSCRing<Command> ring(256, Command{});
  int64_t refused = 0;
  std::thread producer([&] {
    RealtimeScope scope;
    for (int64_t i = 0; i < kCount;) {
      if (ring.push({i, static_cast<double>(i) * 2})) {
        ++i;
      } else {
        ++refused;
      }
    }
  });
  int64_t expected = 0;
  bool inOrder = true;
  {
    RealtimeScope scope;
    while (expected < kCount) {
      if (auto c = ring.pop()) {
        if (c->sequence != expected || c->value != static_cast<double>(expected) * 2)
          inOrder = false;
        ++expected;
      }
    }
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(expected, kCount);
  EXPECT_TRUE(ring.isEmpty());
  EXPECT_EQ(ring.pushed(), kCount);
}

}  // namespace tavrin
