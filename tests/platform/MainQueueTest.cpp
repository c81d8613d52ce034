#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TavrinCore/platform/MainQueue.h"

namespace tavrin {

TEST(MainQueue, RunsJobsAtTheirTimesInOrder) {
  ManualHostClock clock;
  MainQueue queue(clock);
  std::vector<std::string> ran;
  queue.after(1.0, [&] { ran.push_back("save"); });
  queue.post([&] { ran.push_back("now"); });
  queue.after(0.5, [&] { ran.push_back("half"); });
  queue.post([&] { ran.push_back("now2"); });

  EXPECT_EQ(queue.runDue(), 2u);
  EXPECT_EQ(ran, (std::vector<std::string>{"now", "now2"}));
  queue.advance(clock, 0.75);
  EXPECT_EQ(ran.back(), "half");
  queue.advance(clock, 0.25);
  EXPECT_EQ(ran.back(), "save");
  EXPECT_TRUE(queue.isEmpty());
}

TEST(MainQueue, RepeatingTimersFireAtTheirPaceAndCancel) {
  ManualHostClock clock;
  MainQueue queue(clock);
  int polls = 0;
  auto id = queue.every(0.04, [&] { ++polls; });
  queue.advance(clock, 1.0);
  EXPECT_EQ(polls, 25);
  // A debounce: re-arming cancels the pending one.
  int saves = 0;
  auto save = queue.after(1.5, [&] { ++saves; });
  queue.advance(clock, 1.0);
  queue.cancel(save);
  queue.after(1.5, [&] { ++saves; });
  queue.advance(clock, 1.0);
  EXPECT_EQ(saves, 0);
  queue.advance(clock, 0.5);
  EXPECT_EQ(saves, 1);
  queue.cancel(id);
  const int before = polls;
  queue.advance(clock, 1.0);
  EXPECT_EQ(polls, before);
}

TEST(MainQueue, LateTimerFiresOnceAndKeepsPhase) {
  ManualHostClock clock;
  MainQueue queue(clock);
  int ticks = 0;
  queue.every(0.1, [&] { ++ticks; });
  clock.advanceSeconds(0.55);  // the loop was busy for five ticks
  queue.runDue();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(*queue.nextDueNanos(), 600'000'000);
}

TEST(MainQueue, JobsMayPostAndCancelWhileRunning) {
  ManualHostClock clock;
  MainQueue queue(clock);
  std::vector<int> ran;
  MainQueue::TimerId second = 0;
  queue.post([&] {
    ran.push_back(1);
    queue.cancel(second);
    queue.post([&] { ran.push_back(3); });
  });
  second = queue.post([&] { ran.push_back(2); });
  queue.runDue();
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(MainQueue, PostingFromAnotherThreadWakesTheLoop) {
  ManualHostClock clock;
  MainQueue queue(clock);
  std::atomic<int> wakes{0};
  queue.setWakeUp([&] { ++wakes; });
  int ran = 0;
  std::thread other([&] { queue.post([&] { ++ran; }); });
  other.join();
  EXPECT_EQ(wakes.load(), 1);
  queue.runDue();
  EXPECT_EQ(ran, 1);
}

}  // namespace tavrin
