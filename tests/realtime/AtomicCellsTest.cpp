#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "TavrinCore/realtime/AtomicFloat.h"
#include "TavrinCore/realtime/AtomicInt64.h"
#include "TavrinCore/realtime/RealtimeScope.h"

namespace tavrin {

TEST(AtomicInt64, AddAndCompareAndSwap) {
  AtomicInt64 counter(0);
  EXPECT_EQ(counter.add(1), 0);
  EXPECT_EQ(counter.load(), 1);

  AtomicInt64 three(3);
  EXPECT_EQ(three.add(-5), 3);
  EXPECT_EQ(three.load(), -2);

  AtomicInt64 cell(8);
  EXPECT_FALSE(cell.compareAndSwap(7, 9));
  EXPECT_EQ(cell.load(), 8);
  cell.store(7);
  EXPECT_TRUE(cell.compareAndSwap(7, 9));
  EXPECT_EQ(cell.load(), 9);
}

TEST(AtomicInt64, ConcurrentAddsAreNotLost) {
  AtomicInt64 counter(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 100000; ++i) counter.add(1);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter.load(), 400000);
}

TEST(AtomicInt64, CStoreSetsACell) {
  int64_t cell = 42;
  tv_atomic_store_i64(&cell, 0);
  EXPECT_EQ(cell, 0);
}

TEST(AtomicFloat, KeepsExactBits) {
  const float nanWithPayload = std::bit_cast<float>(0x7fc12345u);
  const float values[] = {-0.0f,
                          0.0f,
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          nanWithPayload,
                          0.1f,
                          std::numeric_limits<float>::denorm_min()};
  for (float v : values) {
    AtomicFloat cell(v);
    EXPECT_EQ(std::bit_cast<uint32_t>(cell.load()), std::bit_cast<uint32_t>(v));
    // The pattern is zero-extended, never sign-extended.
    EXPECT_EQ(static_cast<uint64_t>(cell.bits().load()), std::bit_cast<uint32_t>(v));
  }
}

TEST(AtomicCells, OperationsAreRealtimeSafe) {
  AtomicInt64 cell(1);
  AtomicFloat gain(0.5f);
  RealtimeScope scope;
  cell.add(2);
  cell.compareAndSwap(3, 4);
  cell.store(cell.load() + 1);
  gain.store(gain.load() * 2);
  EXPECT_EQ(cell.load(), 5);
  EXPECT_EQ(gain.load(), 1.0f);
}

}  // namespace tavrin
