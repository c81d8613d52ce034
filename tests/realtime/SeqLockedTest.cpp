#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "TavrinCore/realtime/SeqLocked.h"

namespace tavrin {

namespace {

// Several words that must always be seen together: every field is derived
// from the first, so a torn copy breaks the invariant.
struct Status {
  int64_t a = 0;
  int64_t b = 0;
  double c = 0;
  int32_t d = 0;
  bool playing = false;

  static Status from(int64_t n) {
    return {n, -n, static_cast<double>(n) * 0.5, int32_t(n % 1000), n % 2 == 0};
  }
  bool consistent() const {
    return b == -a && c == static_cast<double>(a) * 0.5 && d == int32_t(a % 1000) &&
           playing == (a % 2 == 0);
  }
};

}  // namespace

TEST(SeqLocked, StartsAtZeroAndCountsTwoPerWrite) {
  SeqLocked<Status> lock(Status::from(4));
  EXPECT_EQ(lock.sequence(), 0);
  EXPECT_EQ(lock.read().a, 4);
  for (int i = 1; i <= 3; ++i) lock.write(Status::from(i));
  EXPECT_EQ(lock.sequence(), 6);
  EXPECT_EQ(lock.read().a, 3);
}

TEST(SeqLocked, WriteAndReadAreRealtimeSafe) {
  SeqLocked<Status> lock;
  RealtimeScope scope;
  lock.write(Status::from(7));
  EXPECT_TRUE(lock.read().consistent());
}

TEST(SeqLocked, ReadersNeverSeeATornValue) {
  SeqLocked<Status> lock(Status::from(0));
  std::atomic<bool> done{false};
  std::atomic<long> torn{0};
  std::atomic<long> reads{0};
  std::atomic<int64_t> lastSeen{0};

  std::thread writer([&] {
    RealtimeScope scope;
    for (int64_t n = 1; n <= 200000; ++n) lock.write(Status::from(n));
    done = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      int64_t previous = 0;
      while (!done) {
        const Status s = lock.read();
        if (!s.consistent()) ++torn;
        // Values come from one writer in order: a reader never goes back.
        if (s.a < previous) ++torn;
        previous = s.a;
        ++reads;
      }
      lastSeen = previous;
    });
  writer.join();
  for (auto& r : readers) r.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(lock.read().a, 200000);
}

}  // namespace tavrin
