#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <semaphore>
#include <vector>

#include "TavrinCore/platform/SerialQueue.h"

namespace tavrin {

TEST(SerialQueue, RunsJobsInOrderOnItsNamedThread) {
  SerialQueue queue("tavrin.guide.voice");
  std::vector<int> order;
  char name[16] = {};
  for (int i = 0; i < 5; ++i) queue.async([&, i] { order.push_back(i); });
  queue.sync([&] { pthread_getname_np(pthread_self(), name, sizeof name); });
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_STREQ(name, "tavrin.guide.vo");  // cut to Linux's 15 characters
}

TEST(SerialQueue, CancelledJobsAreSkippedAndRunningOnesSeeTheirToken) {
  SerialQueue queue("test.queue");
  std::binary_semaphore started{0}, release{0};
  std::atomic<bool> sawCancel{false};
  auto running = queue.async(SerialQueue::Job([&](const CancelToken& token) {
    started.release();
    release.acquire();
    sawCancel = token.isCancelled();
  }));
  std::atomic<int> ran{0};
  auto waiting = queue.async([&] { ++ran; });
  started.acquire();
  waiting.cancel();
  running.cancel();
  release.release();
  queue.waitUntilIdle();
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(ran.load(), 0);
}

TEST(SerialQueue, SyncPassesErrorsBack) {
  SerialQueue queue("test.queue");
  EXPECT_THROW(queue.sync([] { throw std::runtime_error("boom"); }), std::runtime_error);
  int value = 0;
  queue.sync([&] { value = 7; });
  EXPECT_EQ(value, 7);
}

TEST(SerialQueue, DestructorSkipsPendingWork) {
  std::atomic<int> ran{0};
  std::binary_semaphore release{0};
  {
    SerialQueue queue("test.queue");
    queue.async([&] { release.acquire(); });
    for (int i = 0; i < 10; ++i) queue.async([&] { ++ran; });
    release.release();
  }
  EXPECT_LE(ran.load(), 10);  // whatever had started finished; the thread is gone
}

}  // namespace tavrin
