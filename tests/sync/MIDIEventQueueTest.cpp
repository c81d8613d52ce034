#include "TavrinCore/sync/MIDIEventQueue.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/RealtimeGuard.h"

namespace tavrin {

namespace {

StampedSyncEvent stamped(uint64_t hostTime) {
  StampedSyncEvent e;
  e.hostTime = hostTime;
  return e;
}

}  // namespace

TEST(MIDIEventQueue, RenderSidePushesAndSignalsWithoutBlockingAndDropsWhenFull) {
  MIDIEventQueue queue;
  // The render side fills the queue, is refused once it is full, and wakes
  // the sender twice: all under the realtime guard.
  const int64_t accepted = test::inRealtime([&] {
    int64_t n = 0;
    for (uint64_t t = 1; t <= MIDIEventQueue::capacity + 1; ++t)
      n += queue.push(stamped(t)) ? 1 : 0;
    queue.signal();
    queue.signal();
    return n;
  });
  EXPECT_EQ(accepted, MIDIEventQueue::capacity);
  EXPECT_EQ(queue.count(), MIDIEventQueue::capacity);

  // The sender takes them in order; the refused last one is not there.
  for (uint64_t t = 1; t <= MIDIEventQueue::capacity; ++t) {
    const auto e = queue.pop();
    ASSERT_TRUE(e);
    ASSERT_EQ(e->hostTime, t);
  }
  EXPECT_FALSE(queue.pop());

  // Each signal wakes once: a pending one returns at once whatever the
  // timeout, and none is left after two.
  EXPECT_TRUE(queue.wait(std::chrono::hours(1)));
  EXPECT_TRUE(queue.tryTake());
  EXPECT_FALSE(queue.tryTake());
  EXPECT_FALSE(queue.wait(std::chrono::nanoseconds(0)));
}

}  // namespace tavrin
