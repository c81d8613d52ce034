#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "TavrinCore/platform/Semaphore.h"
#include "TavrinCore/platform/midi/AlsaMIDI.h"
#include "TavrinCore/platform/midi/MIDIWords.h"

namespace tavrin {

// These run only where the ALSA sequencer opens (not in containers or CI).
class AlsaMIDI : public ::testing::Test {
 protected:
  void SetUp() override {
    system_ = openAlsaMIDISystem(SystemHostClock::shared());
    if (!system_)
      GTEST_SKIP() << "alsa: /dev/snd/seq cannot be opened here, so the sequencer is not tested";
  }
  std::unique_ptr<MIDISystem> system_;
};

TEST_F(AlsaMIDI, VirtualSourceReachesAnInputPortOfAnotherClientAtItsTime) {
  auto sync = system_->createClient("Tavrin Test Sync", nullptr);
  const MIDIEndpointRef source = sync->createVirtualSource("Tavrin Test Source");
  Semaphore setupChanged;
  auto control = system_->createClient("Tavrin Test Control", [&] { setupChanged.signal(); });
  std::mutex mutex;
  std::vector<MIDIPacket> heard;
  int32_t heardID = 0;
  Semaphore arrived;
  const MIDIPortRef in = control->createInputPort("Tavrin Test In", [&](const MIDIEventList& list) {
    std::lock_guard lock(mutex);
    heardID = list.sourceID;
    heard.insert(heard.end(), list.packets.begin(), list.packets.end());
    arrived.signal();
  });

  const auto listed = system_->endpoint(source);
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->own);
  EXPECT_TRUE(listed->isSource);
  EXPECT_EQ(listed->uniqueID, MIDISystem::stableID("Tavrin Test Sync", "Tavrin Test Source"));

  ASSERT_TRUE(control->connectSource(in, source));
  const int64_t due = system_->clock().nowNanos() + 20'000'000;
  MIDIPacket packets[3];
  size_t n = midiWords::packetsFromMessage(std::vector<uint8_t>{0xB0, 0x40, 0x7F}, due, packets);
  n += midiWords::packetsFromMessage(
      std::vector<uint8_t>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 1, 2, 3, 4, 0xF7}, due, {packets + n, 2});
  ASSERT_EQ(n, 3u);
  ASSERT_TRUE(sync->sendFromSource(source, {packets, n}));
  ASSERT_TRUE(arrived.wait(std::chrono::seconds(10)));
  ASSERT_TRUE(arrived.wait(std::chrono::seconds(10)));
  std::lock_guard lock(mutex);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].words[0], 0x20B0407Fu);
  EXPECT_EQ(heard[1].words[0], 0x30167F7Fu);
  EXPECT_EQ(heardID, listed->uniqueID);
  // Held back by the queue until its time (arrival is stamped on receipt).
  EXPECT_GE(heard[0].hostNs, due - 2'000'000);
}

TEST_F(AlsaMIDI, NewPortsAreAnnouncedAsSetupChanges) {
  Semaphore setupChanged;
  auto watcher = system_->createClient("Tavrin Test Watcher", [&] { setupChanged.signal(); });
  auto other = system_->createClient("Tavrin Test Device", nullptr);
  other->createVirtualSource("Tavrin Test Pad");
  EXPECT_TRUE(setupChanged.wait(std::chrono::seconds(10)));
}

}  // namespace tavrin
