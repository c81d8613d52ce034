// The sync output on the ALSA sequencer: another client subscribed to
// "Pellion Sync" hears the full frame, quarter frames and clocks at their
// times. Runs only where the sequencer opens.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "TavrinCore/engine/SyncOut.h"
#include "TavrinCore/platform/Semaphore.h"
#include "TavrinCore/platform/midi/AlsaMIDI.h"
#include "TavrinCore/platform/midi/MIDIWords.h"
#include "TavrinCore/sync/Texts.h"

namespace tavrin {
namespace {

TEST(SyncOutAlsa, SubscribersOfTheVirtualSourceHearTheStream) {
  auto system = openAlsaMIDISystem(SystemHostClock::shared());
  if (!system)
    GTEST_SKIP() << "alsa: /dev/snd/seq cannot be opened here, so the sequencer is not tested";
  MIDISyncOutput output(*system, texts::sync::kSyncSourceName);
  SyncOut sync(&output, system->clock());

  auto listener = system->createClient("Tavrin Test Listener", nullptr);
  std::mutex mutex;
  std::vector<uint8_t> heard;
  Semaphore arrived;
  midiWords::MIDIByteAssembler assembler;
  const MIDIPortRef in =
      listener->createInputPort("Tavrin Test In", [&](const MIDIEventList& list) {
        std::lock_guard lock(mutex);
        for (const auto& p : list.packets) {
          const auto bytes = assembler.feed(p);
          heard.insert(heard.end(), bytes.begin(), bytes.end());
        }
        arrived.signal();
      });
  ASSERT_TRUE(listener->connectSource(in, output.virtualSource()));

  MIDIEventQueue queue;
  const auto now = static_cast<uint64_t>(system->clock().nowNanos()) + 20'000'000;
  const uint8_t full[10] = {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0, 0, 0, 0xF7};
  StampedSyncEvent e;
  e.hostTime = now;
  e.event.kind = SyncEvent::Kind::mtcFullFrame;
  e.event.count = 10;
  std::copy(std::begin(full), std::end(full), e.event.bytes.begin());
  queue.push(e);
  e.event = {};
  e.event.kind = SyncEvent::Kind::mtcQuarterFrame;
  e.event.count = 2;
  e.event.bytes[0] = 0xF1;
  queue.push(e);
  e.event = {};
  e.event.kind = SyncEvent::Kind::clock;
  e.event.count = 1;
  e.event.bytes[0] = 0xF8;
  queue.push(e);
  ASSERT_TRUE(sync.drainOnce(queue));
  for (int i = 0; i < 3; ++i) {
    {
      std::lock_guard lock(mutex);
      if (heard.size() >= 13) break;
    }
    arrived.wait(std::chrono::seconds(5));
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(heard, (std::vector<uint8_t>{0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 0, 0, 0, 0xF7, 0xF1,
                                         0x00, 0xF8}));
}

}  // namespace
}  // namespace tavrin
