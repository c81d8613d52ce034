#include <gtest/gtest.h>

#include <limits>

#include "TavrinCore/satellite/ClockOffsetEstimator.h"

namespace tavrin {
namespace {

constexpr int64_t kSec = 1'000'000'000;
constexpr int64_t kMs = 1'000'000;
using Sample = ClockOffsetEstimator::Sample;

// A sample arriving at `at` with a given round trip and offset.
Sample arriving(int64_t at, int64_t roundTrip, int64_t offset = 0) {
  const int64_t rig = at - roundTrip / 2 + offset;
  return {at - roundTrip, rig, rig, at};
}

TEST(ClockOffsetEstimator, OneExchange) {
  const Sample s{1000, 5500, 5600, 1300};
  EXPECT_EQ(s.offsetNs(), 4400);
  EXPECT_EQ(s.roundTripNs(), 200);
  ClockOffsetEstimator e;
  e.add(s);
  const auto est = e.estimate(1300);
  ASSERT_TRUE(est);
  EXPECT_EQ(est->uncertaintyNs(), 100);
  EXPECT_EQ(est->rigNs(2000), 6400);
  EXPECT_EQ(est->localNs(6400), 2000);
  // Halves truncate toward zero.
  EXPECT_EQ((Sample{0, 0, 0, 3}.offsetNs()), -1);
  ClockOffsetEstimator::Estimate three;
  three.roundTripNs = 3;
  EXPECT_EQ(three.uncertaintyNs(), 1);
  // Conversions far out wrap instead of stopping the program.
  ClockOffsetEstimator::Estimate far;
  far.offsetNs = 10;
  EXPECT_EQ(far.rigNs(std::numeric_limits<int64_t>::max()),
            std::numeric_limits<int64_t>::min() + 9);
}

TEST(ClockOffsetEstimator, WindowCapacityAndLock) {
  struct Case {
    const char* name;
    Sample sample;
  };
  const Case refused[] = {{"arrives before it left", {100, 0, 0, 50}},
                          {"rig runs backwards", {0, 100, 50, 200}},
                          {"rig handled longer than the trip", {0, 10, 500, 100}}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    ClockOffsetEstimator e;
    e.add(c.sample);
    EXPECT_EQ(e.sampleCount(), 0);
  }

  ClockOffsetEstimator e;
  e.add(arriving(0, 10));
  e.add(arriving(5 * kSec, 10));
  e.add(arriving(11 * kSec, 10));
  EXPECT_EQ(e.sampleCount(), 2);
  ClockOffsetEstimator edge;
  edge.add(arriving(0, 10));
  edge.add(arriving(5 * kSec, 10));
  edge.add(arriving(10 * kSec, 10));
  EXPECT_EQ(edge.sampleCount(), 3);  // exactly at the cutoff stays
  // Far past the window nothing counts, but an earlier time sees them again.
  EXPECT_FALSE(edge.estimate(30 * kSec));
  EXPECT_TRUE(edge.estimate(10 * kSec));
  edge.reset();
  EXPECT_EQ(edge.sampleCount(), 0);

  ClockOffsetEstimator full;
  for (int i = 0; i < 65; ++i) full.add(arriving(kSec + i, 10, i));
  EXPECT_EQ(full.sampleCount(), 64);
  EXPECT_EQ(full.samples.front(), arriving(kSec + 1, 10, 1));

  // Ties go to the older sample; 100 ms is still locked, a nanosecond more is not.
  ClockOffsetEstimator lock;
  lock.add(arriving(kSec, 200 * kMs, 1));
  lock.add(arriving(2 * kSec, 100 * kMs, 2));
  EXPECT_FALSE(lock.estimate(2 * kSec)->isLocked);
  lock.add(arriving(3 * kSec, 100 * kMs, 3));
  const auto est = lock.estimate(3 * kSec);
  EXPECT_TRUE(est->isLocked);
  EXPECT_EQ(est->offsetNs, 2);
  ClockOffsetEstimator slow;
  for (int i = 1; i <= 3; ++i) slow.add(arriving(i * kSec, 100 * kMs + 1));
  EXPECT_FALSE(slow.estimate(3 * kSec)->isLocked);
}

}  // namespace
}  // namespace tavrin
