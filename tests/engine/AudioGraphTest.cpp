#include "TavrinCore/engine/AudioGraph.h"

#include <gtest/gtest.h>

#include "support/RealtimeGuard.h"
#include "transport/RendererRig.h"

namespace tavrin {
namespace {

using Kind = TransportCommand::Kind;

// Two streams of 3 and 70 channels: the graph splits them into its table of
// 64, the stem routed to channels 3-4 sounds there, channels past 64 stay as
// the device handed them.
TEST(AudioGraph, SplitsInterleavedStreamsAndLeavesChannelsPast64Alone) {
  test::ThreeStemRig rig;
  rig.program->routing[1]->store(OutputRoute::word(2, 2));
  TransportCommand seek(Kind::seek);
  seek.stageID = rig.offer(0, 500);
  ASSERT_TRUE(rig.renderer.push(seek));
  ASSERT_TRUE(rig.renderer.push(TransportCommand(Kind::play)));

  constexpr uint32_t frames = 256;
  std::vector<float> a(3 * frames, 0.0f), b(70 * frames, 0.0f);
  audiodevice::AudioBuffer buffers[2] = {{3, 3 * frames * 4, a.data()},
                                         {70, 70 * frames * 4, b.data()}};
  audiodevice::AudioBufferList list{2, buffers};
  audiodevice::AudioTimeStamp time{0.0, 1000, true};
  rig.graph.process(nullptr, &list, time, frames);
  // Stream 0 carries device channels 0-2, stream 1 channels 3-72. The play
  // fires at sample 0 from song frame 500.
  for (uint32_t f = 0; f < frames; ++f) {
    ASSERT_EQ(a[f * 3 + 0], test::pulse(500 + f));
    ASSERT_EQ(a[f * 3 + 2], test::pulse(500 + f, 0));   // channel 3 of the device
    ASSERT_EQ(b[f * 70 + 0], test::pulse(500 + f, 1));  // channel 4
    for (uint32_t c = 61; c < 70; ++c) ASSERT_EQ(b[f * 70 + c], 0.0f);
  }
}

// A thousand callbacks with commands, slot posts and ring reads, the graph's
// channel split included, all inside the realtime guard (the graph opens its
// scope); any allocation, lock or file call fails the test.
TEST(AudioGraph, AThousandCallbacksStayRealtimeSafe) {
  test::ThreeStemRig rig;
  test::BlockRunner runner(rig.graph, 8);
  rig.renderer.clickGain.store(0.5f);
  rig.renderer.publish(std::make_shared<const TransportConfig>(test::configFields(1)));
  std::vector<float> out;
  out.reserve(1000 * 512 * 8);
  int64_t nextConfig = 2;
  for (int i = 0; i < 1000; ++i) {
    switch (i % 100) {
      case 0: {
        TransportCommand seek(Kind::seek);
        seek.stageID = rig.offer(i % 200 == 0 ? 1 : 2, 1000 * i);
        ASSERT_TRUE(rig.renderer.push(seek));
        TransportCommand play(Kind::play);
        play.countInBeats = 2;
        play.countInBeatFrames = 1000.0;
        play.fireAt = runner.sampleTime() + 2000;
        ASSERT_TRUE(rig.renderer.push(play));
        break;
      }
      case 40:
        rig.renderer.publish(
            std::make_shared<const TransportConfig>(test::configFields(nextConfig++)));
        rig.renderer.publish(std::make_shared<const SoundCheckClip>(
            SoundCheckClip{nextConfig, std::vector<float>(300, 0.1f), 300, 0, 2}));
        break;
      case 70: {
        TransportCommand stop(Kind::stop);
        ASSERT_TRUE(rig.renderer.push(stop));
        break;
      }
      default:
        break;
    }
    runner.run(64 + (i % 7) * 64, out);
    rig.renderer.collect();
    if (i % 50 == 49) rig.producer->refill();
  }
  const auto status = rig.renderer.readStatus();
  EXPECT_EQ(status.callbacks, 1000);
  EXPECT_GT(status.clickOnsets, 0);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
}

}  // namespace
}  // namespace tavrin
