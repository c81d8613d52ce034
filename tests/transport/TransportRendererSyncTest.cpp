#include <gtest/gtest.h>

#include <vector>

#include "RendererRig.h"
#include "TavrinCore/sync/LTCDecoder.h"
#include "TavrinCore/sync/LTCSynth.h"

namespace tavrin {
namespace {

using Kind = TransportCommand::Kind;

// A renderer with one silent stem and up to eight outputs.
struct SyncRig {
  StemStreamer streamer{test::kRate};
  std::shared_ptr<StemProgram> program = streamer.addProgram(1);
  TransportRenderer renderer{test::kRate};
  std::vector<std::vector<float>> buffers =
      std::vector<std::vector<float>>(8, std::vector<float>(TransportRenderer::maxFrames));
  std::vector<std::vector<float>> heard = std::vector<std::vector<float>>(8);
  int64_t sample = 0;

  SyncRig() { renderer.attach(&streamer); }

  TransportStatus block(int64_t frames, int channels) {
    float* outputs[8];
    for (size_t c = 0; c < 8; ++c) outputs[c] = buffers[c].data();
    {
      RealtimeScope scope;
      renderer.render(sample, static_cast<uint64_t>(sample) * 20833, frames, outputs, channels);
    }
    for (size_t c = 0; c < 8; ++c)
      heard[c].insert(heard[c].end(), buffers[c].begin(), buffers[c].begin() + frames);
    sample += frames;
    return renderer.readStatus();
  }
  void startPlaying(int channels) {
    StreamSet& set = streamer.set(0);
    set.ensureRings(1, 1 << 16);
    set.rings[0]->reset(0, std::numeric_limits<int64_t>::max(), 1);
    const std::vector<float> silence(1 << 16, 0.0f);
    set.rings[0]->write(silence.data(), nullptr, 1 << 16);
    streamer.offer(false, 1, 0, 0, program.get(), nullptr);
    TransportCommand seek(Kind::seek);
    seek.stageID = 1;
    EXPECT_TRUE(renderer.push(seek));
    block(64, channels);
    EXPECT_TRUE(renderer.push(TransportCommand(Kind::play)));
    block(64, channels);  // playing from sample 64 at song frame 0
  }
};

TEST(TransportRendererSync, SchedulerEventsReachTheSenderRing) {
  SyncRig rig;
  auto fields = test::configFields(1);
  fields.sync = {true, 0.0, true, 0.0};
  rig.renderer.publish(std::make_shared<const TransportConfig>(fields));
  rig.startPlaying(2);
  auto& queue = rig.renderer.midiEvents();
  std::vector<StampedSyncEvent> events;
  while (auto e = queue.pop()) events.push_back(*e);
  // While stopped: the position and a stop; at the play: the full frame of
  // 01:00:00:00, start, then quarter frames and clocks from sample 64.
  ASSERT_GE(events.size(), 6u);
  EXPECT_EQ(events[0].event.kind, SyncEvent::Kind::mtcFullFrame);
  EXPECT_EQ(events[1].event.kind, SyncEvent::Kind::clockStop);
  EXPECT_EQ(events[2].event.kind, SyncEvent::Kind::mtcFullFrame);
  EXPECT_EQ(events[2].event.sampleTime, 64);
  EXPECT_EQ(events[3].event.kind, SyncEvent::Kind::clockStart);
  EXPECT_EQ(events[4].event.kind, SyncEvent::Kind::mtcQuarterFrame);
  EXPECT_EQ(events[5].event.kind, SyncEvent::Kind::clock);
  EXPECT_EQ(events[5].event.sampleTime, 64);
  for (int i = 0; i < 20; ++i) rig.block(512, 2);
  const auto status = rig.renderer.readStatus();
  EXPECT_TRUE(status.syncOut.clockRunning && status.syncOut.mtcRunning);
  EXPECT_GT(status.syncOut.quarterFramesSent, 20);
  EXPECT_EQ(status.midiEventsDropped, 0);
}

TEST(TransportRendererSync, LTCGoesToItsChannelOrNowhere) {
  const TimecodeDomain domain{TimecodeRate::fps25, 90000};
  for (int channels : {4, 2}) {
    SCOPED_TRACE(channels);
    SyncRig rig;
    auto fields = test::configFields(1);
    fields.timecode = domain;
    fields.ltcEnabled = true;
    fields.ltcLevel = 3.0f;  // more than full scale: held at 1
    fields.ltcChannel = 2;
    rig.renderer.publish(std::make_shared<const TransportConfig>(fields));
    rig.startPlaying(channels);
    TransportStatus status;
    for (int i = 0; i < 40; ++i) status = rig.block(480, channels);
    if (channels == 2) {
      EXPECT_TRUE(status.ltcChannelMissing);
      EXPECT_FALSE(status.ltcActive);
      for (const auto& c : rig.heard) EXPECT_EQ(*std::max_element(c.begin(), c.end()), 0.0f);
      continue;
    }
    EXPECT_TRUE(status.ltcActive);
    EXPECT_FALSE(status.ltcChannelMissing);
    // Song frame 0 played at sample 64: the signal is the synthesiser's.
    LTCSynth synth;
    synth.configure(domain, test::kRate, 0);
    const auto& out = rig.heard[2];
    std::vector<float> expected(out.size() - 64);
    synth.render(0, static_cast<int64_t>(expected.size()), 1.0f, expected.data());
    EXPECT_EQ(std::vector<float>(out.begin() + 64, out.end()), expected);
    EXPECT_EQ(*std::max_element(rig.heard[0].begin(), rig.heard[0].end()), 0.0f);
    LTCDecoder decoder;
    decoder.configure(TimecodeRate::fps25, test::kRate);
    decoder.feed(out.data(), static_cast<int64_t>(out.size()), 0);
    ASSERT_GT(decoder.outputCount(), 0);
    EXPECT_EQ(decoder.output()[0].frameCount, 90000);
    EXPECT_EQ(decoder.output()[0].startSample, 64);
  }
}

}  // namespace
}  // namespace tavrin
