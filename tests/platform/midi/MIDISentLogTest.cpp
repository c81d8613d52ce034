#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TavrinCore/platform/midi/MIDISentLog.h"
#include "support/RealtimeGuard.h"

namespace tavrin {

namespace {
constexpr uint32_t kNoteOn = 0x20903C64;  // group 0, channel 1, note 60, velocity 100
constexpr int64_t T = 1'000'000'000;
}  // namespace

TEST(MIDISentLog, TakesEachNotedMessageOnceWithinTheWindow) {
  MIDISentLog log;
  EXPECT_FALSE(log.takeEcho(0, 0));
  EXPECT_FALSE(log.takeEcho(kNoteOn, T));

  test::inRealtime([&] { log.note(0x23903C64, T); });  // sent on group 3
  EXPECT_FALSE(log.takeEcho(kNoteOn, T + MIDISentLog::window + 1));
  EXPECT_TRUE(log.takeEcho(kNoteOn, T + MIDISentLog::window));  // received on group 0
  EXPECT_FALSE(log.takeEcho(kNoteOn, T));                       // taken already

  // A late or missing stamp still matches when the arrival is near.
  log.note(kNoteOn, T);
  EXPECT_FALSE(log.takeEcho(kNoteOn, 0));
  EXPECT_TRUE(log.takeEcho(kNoteOn, 0, T + 20'000'000));

  // Two identical sends absorb two echoes; a third is not dropped.
  log.note(kNoteOn, T);
  log.note(kNoteOn, T + 1'000'000);
  EXPECT_TRUE(log.takeEcho(kNoteOn, T));
  EXPECT_TRUE(log.takeEcho(kNoteOn, T));
  EXPECT_FALSE(log.takeEcho(kNoteOn, T));

  // Another value, channel or kind is not an echo.
  log.note(kNoteOn, T);
  EXPECT_FALSE(log.takeEcho(0x20903C65, T));
  EXPECT_FALSE(log.takeEcho(0x20913C64, T));
  EXPECT_TRUE(log.takeEcho(kNoteOn, T));
}

TEST(MIDISentLog, SystemMessagesAreNotNotedAndOldEntriesGiveWay) {
  MIDISentLog log;
  log.note(0x10F80000, T);
  EXPECT_FALSE(log.takeEcho(0x10F80000, T));

  log.note(kNoteOn, T);
  for (int i = 0; i < MIDISentLog::kSlots; ++i)
    log.note(0x20B00700u | static_cast<uint32_t>(i & 0x7F), T);
  EXPECT_FALSE(log.takeEcho(kNoteOn, T));
  EXPECT_TRUE(log.takeEcho(0x20B0077F, T));
}

TEST(MIDISentLog, WildStampsNeverMatchAcrossTheRange) {
  MIDISentLog log;
  log.note(kNoteOn, INT64_MAX);
  EXPECT_FALSE(log.takeEcho(kNoteOn, INT64_MIN));
  EXPECT_TRUE(log.takeEcho(kNoteOn, INT64_MAX - MIDISentLog::window));
}

}  // namespace tavrin

namespace tavrin {

// The sender notes while a receive thread takes echoes: every word noted is
// taken at most once, and a word never pairs with another message's time.
TEST(MIDISentLog, NotingAndTakingOnTwoThreads) {
  MIDISentLog log;
  constexpr int kRounds = 20000;
  std::atomic<bool> done{false};
  std::atomic<int> taken{0};
  std::thread receiver([&] {
    while (!done.load()) {
      // Words with value v are noted at time v * 1 s, so a match at another
      // time would be a torn read.
      for (uint32_t v = 0; v < 8; ++v)
        if (log.takeEcho(0x20B00700u | v, static_cast<int64_t>(v) * 1'000'000'000)) ++taken;
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    const auto v = static_cast<uint32_t>(i % 8);
    log.note(0x20B00700u | v, static_cast<int64_t>(v) * 1'000'000'000);
  }
  done.store(true);
  receiver.join();
  int rest = 0;
  for (uint32_t v = 0; v < 8; ++v)
    while (log.takeEcho(0x20B00700u | v, static_cast<int64_t>(v) * 1'000'000'000)) ++rest;
  EXPECT_LE(taken.load() + rest, kRounds);
  EXPECT_LE(rest, MIDISentLog::kSlots);
}

}  // namespace tavrin
