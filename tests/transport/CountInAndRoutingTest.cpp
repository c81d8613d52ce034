#include <gtest/gtest.h>

#include <algorithm>

#include "RendererRig.h"
#include "TavrinCore/audio/ClickTrack.h"
#include "support/RealtimeGuard.h"

namespace tavrin {
namespace {

TEST(OutputRoute, FallsBackToChannelOneAndFoldsPairsThatDoNotFit) {
  struct Case {
    const char* name;
    int64_t word;
    int channels;
    int first;
    bool pair;
    bool usable;
  };
  const Case cases[] = {
      {"default pair", 2, 2, 0, true, true},
      {"channels 7-8 on a 4-channel device", OutputRoute::word(6, 2), 4, 0, true, true},
      {"a pair on one channel plays single", OutputRoute::word(0, 2), 1, 0, false, true},
      {"channels 3-4 on 8", OutputRoute::word(2, 2), 8, 2, true, true},
      {"count byte 0 is one channel", OutputRoute::word(5, 0), 8, 5, false, true},
      {"negative first", OutputRoute::word(-3, 1), 8, 0, false, true},
      {"no channels at all", 2, 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = test::inRealtime([&] { return OutputRoute::of(c.word, c.channels); });
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.pair, c.pair);
    EXPECT_EQ(r.usable, c.usable);
  }
}

// The count-in while stopped: which clicks carry the accent, and that onsets
// count once even when a click spans two blocks.
TEST(CountIn, AccentsAWholeBarBeforeTheFireAndCountsEachOnsetOnce) {
  struct Case {
    const char* name;
    int32_t beats;
    int32_t perBar;
    float gain;
    std::vector<int64_t> accented;  // beats before the fire
  };
  const Case cases[] = {
      {"6 beats in 4/4: accent 4 beats before", 6, 4, 1.0f, {4}},
      {"8 beats in 4/4", 8, 4, 1.0f, {4, 8}},
      {"silent clicks still count", 4, 4, 0.0f, {4}},
      {"per bar 0 counts as 1: every click accented", 3, 0, 1.0f, {1, 2, 3}},
  };
  constexpr int64_t beat = 4800;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t fire = beat * c.beats + 1000;
    StemStreamer streamer(test::kRate);
    TransportRenderer renderer(test::kRate);
    renderer.attach(&streamer);
    TransportCommand play(TransportCommand::Kind::play);
    play.fireAt = fire;
    play.countInBeats = c.beats;
    play.countInBeatFrames = static_cast<double>(beat);
    play.countInBeatsPerBar = c.perBar;
    play.countInGain = c.gain;
    ASSERT_TRUE(renderer.push(play));
    std::vector<float> left(static_cast<size_t>(fire)), right(left.size());
    for (int64_t at = 0; at < fire; at += 1000) {
      const int64_t n = std::min<int64_t>(1000, fire - at);
      float* outputs[2] = {left.data() + at, right.data() + at};
      RealtimeScope scope;
      renderer.render(at, 0, n, outputs, 2);
    }
    EXPECT_EQ(renderer.readStatus().countInOnsets, c.beats);
    for (int64_t k = 1; k <= c.beats; ++k) {
      SCOPED_TRACE(k);
      const int64_t onset = fire - beat * k;
      const bool accent = std::find(c.accented.begin(), c.accented.end(), k) != c.accented.end();
      for (int64_t s : {int64_t{3}, int64_t{700}, int64_t{1440}})
        ASSERT_EQ(left[onset + s], ClickTrack::burstSample(s, test::kRate, accent) * c.gain);
      ASSERT_EQ(left[onset + 1441], 0.0f);
      ASSERT_EQ(right[onset + 700], left[onset + 700]);
    }
  }
}

}  // namespace
}  // namespace tavrin
