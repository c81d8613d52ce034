#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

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
  // The writer starts only once every reader is reading, and stops only
  // when it has written enough and every reader has seen the value change
  // often, so the two sides really overlap however the threads are
  // scheduled (a busy machine may start a thread late or run it rarely).
  constexpr int kReaders = 2;
  constexpr int64_t kMinWrites = 200000;
  constexpr long kMinChangesSeen = 1000;
  SeqLocked<Status> lock(Status::from(0));
  std::atomic<int> readersRunning{0};
  std::atomic<bool> done{false};
  std::atomic<long> torn{0};
  std::array<std::atomic<long>, kReaders> changesSeen{};
  std::atomic<int64_t> written{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r)
    readers.emplace_back([&, r] {
      RealtimeScope scope;
      readersRunning.fetch_add(1);
      int64_t previous = 0;
      while (!done.load()) {
        const Status s = lock.read();
        if (!s.consistent()) ++torn;
        // Values come from one writer in order: a reader never goes back.
        if (s.a < previous) ++torn;
        if (s.a != previous) changesSeen[static_cast<size_t>(r)].fetch_add(1);
        previous = s.a;
      }
    });
  std::thread writer([&] {
    while (readersRunning.load() < kReaders) std::this_thread::yield();
    RealtimeScope scope;
    auto readersSawEnough = [&] {
      for (const auto& seen : changesSeen)
        if (seen.load() < kMinChangesSeen) return false;
      return true;
    };
    int64_t n = 0;
    while (n < kMinWrites || !readersSawEnough()) lock.write(Status::from(++n));
    written = n;
    done = true;
  });
  writer.join();
  for (auto& r : readers) r.join();
  EXPECT_EQ(torn.load(), 0);
  for (const auto& seen : changesSeen) EXPECT_GE(seen.load(), kMinChangesSeen);
  EXPECT_GE(written.load(), kMinWrites);
  EXPECT_EQ(lock.read().a, written.load());
}

}  // namespace tavrin
