#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "support/RealtimeGuard.h"

namespace tavrin {

// The guard must catch what the render thread must never do; otherwise every
// realtime test would pass for nothing.
TEST(RealtimeGuard, CatchesAllocationInsideAScope) {
  test::takeRealtimeViolations();
  {
    RealtimeScope scope;
    auto p = std::make_unique<std::vector<int>>(100);
    asm volatile("" : : "g"(p.get()) : "memory");  // keep the allocation
  }
  const auto v = test::takeRealtimeViolations();
  EXPECT_GE(v.allocations, 1);
  EXPECT_FALSE(v.first.empty());
}

TEST(RealtimeGuard, CatchesALockInsideAScope) {
  std::mutex mutex;
  test::takeRealtimeViolations();
  {
    RealtimeScope scope;
    std::lock_guard lock(mutex);
  }
  EXPECT_GE(test::takeRealtimeViolations().locks, 1);
}

TEST(RealtimeGuard, CatchesFileCallsInsideAScope) {
  test::takeRealtimeViolations();
  {
    RealtimeScope scope;
    int fd = ::open("/dev/null", O_RDONLY);
    char c;
    if (fd >= 0) {
      (void)::read(fd, &c, 1);
      ::close(fd);
    }
  }
  EXPECT_GE(test::takeRealtimeViolations().fileCalls, 2);
}

TEST(RealtimeGuard, IgnoresTheSameCallsOutsideAScope) {
  test::takeRealtimeViolations();
  std::mutex mutex;
  { std::lock_guard lock(mutex); }
  auto p = std::make_unique<int>(3);
  EXPECT_EQ(*p, 3);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

}  // namespace tavrin
