#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TavrinCore/platform/Semaphore.h"
#include "support/RealtimeGuard.h"

namespace tavrin {

TEST(Semaphore, RenderThreadSignalsWithoutBlockingAndEachSignalWakesOnce) {
  Semaphore wake;
  EXPECT_FALSE(wake.tryTake());
  EXPECT_FALSE(wake.wait(std::chrono::nanoseconds(0)));
  test::inRealtime([&] {
    wake.signal();
    wake.signal();
  });
  EXPECT_TRUE(wake.wait(std::chrono::seconds(10)));
  EXPECT_TRUE(wake.tryTake());
  EXPECT_FALSE(wake.tryTake());
  // A wait that nobody signals ends by its timeout, and says so.
  EXPECT_FALSE(wake.wait(std::chrono::microseconds(200)));
}

TEST(Semaphore, WakesAThreadWaitingOnIt) {
  Semaphore wake;
  Semaphore done;
  std::thread waiter([&] {
    wake.take();
    done.signal();
  });
  wake.signal();
  EXPECT_TRUE(done.wait(std::chrono::seconds(30)));
  waiter.join();
}

}  // namespace tavrin
