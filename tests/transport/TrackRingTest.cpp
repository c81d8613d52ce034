#include "TavrinCore/transport/TrackRing.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "RendererRig.h"
#include "TavrinCore/placement/GainEnvelopeTable.h"

namespace tavrin {
namespace {

constexpr int64_t kOpen = std::numeric_limits<int64_t>::max();

// A ring holding frames [start, start + written) of a ramp that tells each
// frame apart; right = −left.
std::unique_ptr<TrackRing> ringWith(int64_t start, int64_t written, int channels,
                                    int64_t end = kOpen, int64_t capacity = 4096) {
  auto ring = std::make_unique<TrackRing>(capacity);
  ring->reset(start, end, channels);
  std::vector<float> left(static_cast<size_t>(written)), right(left.size());
  for (int64_t j = 0; j < written; ++j) {
    left[static_cast<size_t>(j)] = test::pulse(start + j, 0);
    right[static_cast<size_t>(j)] = test::pulse(start + j, 1);
  }
  ring->write(left.data(), right.data(), written);
  return ring;
}

struct Out {
  std::vector<std::vector<float>> buffers;
  std::vector<float*> table;
  explicit Out(int channels, int64_t frames)
      : buffers(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames))) {
    for (auto& b : buffers) table.push_back(b.data());
  }
};

TEST(TrackRing, UnderrunsMaterialEndAndRoutes) {
  struct Case {
    const char* name;
    int64_t written;
    int64_t end;
    int ringChannels;
    int outputs;
    int64_t first, count;
    int64_t sounding;  // frames that reach the outputs
    int64_t underrun;
  };
  const Case cases[] = {
      {"412 of 512 written", 412, kOpen, 1, 2, 0, 1, 412, 100},
      {"material ends after 300", 512, 300, 1, 2, 0, 1, 300, 0},
      {"nothing written yet", 0, kOpen, 2, 2, 0, 2, 0, 512},
      {"all written, mono on a pair", 512, kOpen, 1, 2, 0, 2, 512, 0},
      {"stereo folded onto one channel", 512, kOpen, 2, 1, 0, 1, 512, 0},
      {"route past the device plays from channel 1", 512, kOpen, 2, 2, 6, 2, 512, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ring = ringWith(0, c.written, c.ringChannels, c.end);
    Out out(c.outputs, 512);
    float peak;
    {
      RealtimeScope scope;
      peak = ring->mix(512, out.table.data(), c.outputs, 0, c.first, c.count, 1.0f, 1.0f);
    }
    EXPECT_EQ(ring->readFrame.load(), 512);
    EXPECT_EQ(ring->underrunFrames.load(), c.underrun);
    const bool pair = c.count >= 2 && c.outputs >= 2;
    for (int64_t f = 0; f < 512; ++f) {
      const float l = f < c.sounding ? test::pulse(f, 0) : 0.0f;
      const float r = f < c.sounding ? (c.ringChannels == 2 ? test::pulse(f, 1) : l) : 0.0f;
      if (pair) {
        ASSERT_EQ(out.buffers[0][f], l) << f;
        ASSERT_EQ(out.buffers[1][f], r) << f;
      } else {
        ASSERT_EQ(out.buffers[0][f], c.ringChannels == 2 ? (l + r) * 0.5f : l) << f;
      }
    }
    EXPECT_EQ(peak, c.sounding > 0 && !(c.ringChannels == 2 && !pair) ? test::pulse(c.sounding - 1)
                                                                      : 0.0f);
  }
}

TEST(TrackRing, FaderRampSilentSlotsAndTheCapacityBoundary) {
  // 0 → 1 over 4 frames: 0, 0.25, 0.5, 0.75.
  auto ones = std::make_unique<TrackRing>(8);
  ones->reset(0, kOpen, 1);
  const float one[4] = {1, 1, 1, 1};
  ones->write(one, nullptr, 4);
  Out out(1, 4);
  ones->mix(4, out.table.data(), 1, 0, 0, 1, 0.0f, 1.0f);
  EXPECT_EQ(out.buffers[0], (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f}));

  // Both gains 0: nothing added, still consumed and still counted missing.
  auto ring = ringWith(0, 100, 1);
  Out silent(2, 200);
  EXPECT_EQ(ring->mix(200, silent.table.data(), 2, 0, 0, 2, 0.0f, 0.0f), 0.0f);
  EXPECT_EQ(ring->readFrame.load(), 200);
  EXPECT_EQ(ring->underrunFrames.load(), 100);
  EXPECT_EQ(silent.buffers[0], std::vector<float>(200, 0.0f));

  // A read across the end of the planes continues at slot 0; a producer that
  // was overtaken skips the frames it missed.
  auto wrap = ringWith(90, 20, 1, kOpen, 100);
  Out across(1, 20);
  wrap->mix(20, across.table.data(), 1, 0, 0, 1, 1.0f, 1.0f);
  for (int64_t f = 0; f < 20; ++f) ASSERT_EQ(across.buffers[0][f], test::pulse(90 + f));
  Out ahead(1, 50);
  wrap->mix(50, ahead.table.data(), 1, 0, 0, 1, 1.0f, 1.0f);  // 110 ..< 160: not written
  EXPECT_EQ(wrap->underrunFrames.load(), 50);
  const float late[1] = {0.5f};
  wrap->write(late, nullptr, 1);
  EXPECT_EQ(wrap->writeFrame.load(), 161);  // caught up with the reader first
}

TEST(TrackRing, ProducerNeverRefillsFramesTheConsumerIsStillReading) {
  // A full ring: the producer may only refill slots once the consumer has
  // read them, or a render thread held up between the take and the mix would
  // play a later frame in place of the one due.
  auto ring = ringWith(0, 8, 1, kOpen, 8);
  const TrackRing::Take t = ring->take(4);
  EXPECT_EQ(t.start, 0);
  EXPECT_EQ(t.got, 4);
  const float later[4] = {9.0f, 9.0f, 9.0f, 9.0f};
  EXPECT_EQ(ring->room(), 0);
  EXPECT_EQ(ring->write(later, nullptr, 4), 0);
  for (int64_t f = 0; f < 4; ++f) ASSERT_EQ(ring->plane(0)[ring->slot(f)], test::pulse(f)) << f;
  ring->release(t);
  EXPECT_EQ(ring->readFrame.load(), 4);
  EXPECT_EQ(ring->room(), 4);
  EXPECT_EQ(ring->write(later, nullptr, 4), 4);
  EXPECT_EQ(ring->plane(0)[ring->slot(8)], 9.0f);

  // The same through the stem reader's top-up of a full ring of 16,384-frame
  // blocks: while a take is open, no block lands in the frames taken.
  StemStreamer streamer(test::kRate);
  StemSource source;  // no file: silence
  auto full = std::make_unique<TrackRing>(2 * StemStreamer::blockFrames);
  full->reset(0, kOpen, 1);
  while (streamer.readChunk(*full, source)) {
  }
  ASSERT_EQ(full->writeFrame.load(), 2 * StemStreamer::blockFrames);
  const TrackRing::Take block = full->take(StemStreamer::blockFrames);
  EXPECT_FALSE(streamer.readChunk(*full, source));
  full->release(block);
  EXPECT_TRUE(streamer.readChunk(*full, source));
  EXPECT_EQ(full->writeFrame.load(), 3 * StemStreamer::blockFrames);
}

TEST(TrackRing, EnvelopedTracksSplitAtPiecesThroughTheRenderer) {
  // One track of constant 1.0 under a fade-out piece that ends mid-span, and
  // a song fade that starts later: the output is the product of both lines.
  StemStreamer streamer(test::kRate);
  auto program = streamer.addProgram(1);
  program->routing[0]->store(OutputRoute::word(0, 1));
  StreamSet& set = streamer.set(0);
  set.ensureRings(1, 4096);
  set.rings[0]->reset(0, kOpen, 1);
  const std::vector<float> ones(4096, 1.0f);
  set.rings[0]->write(ones.data(), nullptr, 4096);
  auto envelopes = std::make_shared<const GainEnvelopeTable>(
      std::vector<std::vector<GainPiece>>{{{100, 200, 1.0f, 0.0f}}},
      std::vector<GainPiece>{{300, 400, 1.0f, 0.5f}});
  TransportRenderer renderer(test::kRate);
  renderer.keyboard.gain.store(0.0f);
  auto fields = test::configFields(1);
  fields.envelopes = envelopes;
  renderer.publish(std::make_shared<const TransportConfig>(fields));
  renderer.attach(&streamer);
  streamer.offer(false, 1, 0, 0, program.get(), nullptr);
  TransportCommand seek(TransportCommand::Kind::seek);
  seek.stageID = 1;
  ASSERT_TRUE(renderer.push(seek));
  ASSERT_TRUE(renderer.push(TransportCommand(TransportCommand::Kind::play)));
  Out out(1, 512);
  {
    RealtimeScope scope;
    renderer.render(0, 0, 512, out.table.data(), 1);
  }
  const auto& o = out.buffers[0];
  EXPECT_EQ(o[99], 1.0f);
  EXPECT_EQ(o[100], 1.0f);
  EXPECT_FLOAT_EQ(o[150], 0.5f);
  EXPECT_NEAR(o[199], 0.01f, 1e-6);
  EXPECT_EQ(o[200], 1.0f);  // after the piece the track is at unity again
  EXPECT_EQ(o[299], 1.0f);
  EXPECT_FLOAT_EQ(o[350], 0.75f);
  EXPECT_EQ(o[400], 1.0f);
  EXPECT_EQ(set.rings[0]->readFrame.load(), 512);
}

}  // namespace
}  // namespace tavrin
