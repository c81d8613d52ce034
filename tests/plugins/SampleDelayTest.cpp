#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "PluginTestSupport.h"
#include "TavrinCore/plugins/PluginCatalog.h"
#include "TavrinCore/plugins/PluginUnit.h"
#include "TavrinCore/plugins/SampleDelay.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFile.h"
#include "support/RealtimeGuard.h"

namespace tavrin {

using namespace test;

namespace {

constexpr double kRate = 48000.0;

void run(PluginUnit& unit, std::vector<float>& left, std::vector<float>& right, int64_t block) {
  inRealtime([&] {
    for (int64_t pos = 0; pos < static_cast<int64_t>(left.size()); pos += block) {
      const int64_t n = std::min<int64_t>(block, static_cast<int64_t>(left.size()) - pos);
      unit.process(left.data() + pos, right.data() + pos, n);
    }
  });
}

// The first frame where `got` is not `dry` delayed by `delay` frames (silence
// before), or -1.
int64_t firstMismatch(const std::vector<float>& got, const std::vector<float>& dry, int64_t delay) {
  for (size_t i = 0; i < got.size(); ++i) {
    const auto d = static_cast<size_t>(delay);
    const float want = i < d ? 0.0f : dry[i - d];
    if (got[i] != want) return static_cast<int64_t>(i);
  }
  return -1;
}

}  // namespace

TEST(SampleDelay, IsListedUnderTheBuiltInComponentOnEveryMachine) {
  // Only the system's folders: the effect does not depend on any of them.
  lv2::setSearchPath(lv2::systemSearchPath());
  const PluginCatalog catalog = PluginCatalog::installed();
  EXPECT_TRUE(catalog.contains(PluginComponent::sampleDelay()));
  bool listed = false;
  for (const auto& [vendor, entries] : catalog.byVendor())
    for (const auto& e : entries)
      if (e.component == PluginComponent::sampleDelay()) {
        listed = true;
        EXPECT_EQ(vendor, "Apple");
        EXPECT_EQ(e.id(), "appl/sdly/aufx");
        EXPECT_FALSE(e.hasCustomView);
      }
  EXPECT_TRUE(listed);

  PluginUnit unit(PluginComponent::sampleDelay(), kRate);
  // The delay is the effect, not latency: nothing reads ahead to undo it.
  EXPECT_EQ(unit.latencyFrames(), 0);
  EXPECT_EQ(unit.delayFrames(), 0);
  EXPECT_EQ(unit.tailSeconds(), 5.0);
  EXPECT_EQ(unit.parameter(SampleDelay::delaySymbol), 0.0f);
  // The range holds: too long is cut to the longest delay, not-a-number is refused.
  EXPECT_TRUE(unit.setParameter(SampleDelay::delaySymbol, 1e9f));
  EXPECT_EQ(unit.parameter(SampleDelay::delaySymbol),
            static_cast<float>(SampleDelay::maxDelayFrames));
  EXPECT_TRUE(unit.setParameter(SampleDelay::delaySymbol, -3.0f));
  EXPECT_EQ(unit.parameter(SampleDelay::delaySymbol), 0.0f);
  EXPECT_FALSE(unit.setParameter(SampleDelay::delaySymbol, NAN));
  test::useTestPlugins();
}

TEST(SampleDelay, DelaysBothChannelsByExactlyItsFrames) {
  struct Case {
    float delay;
    int64_t frames;  // what the delay comes to
    int64_t block;
  };
  const Case cases[] = {
      {0, 0, 64},                            // passes straight through, in place
      {1, 1, 64},           {300, 300, 17},  // blocks that do not divide the delay
      {5000, 5000, 10000},                   // longer than one chunk handed to the effect
      {2.5f, 3, 128},                        // whole frames, halves away from zero
      {96000, 96000, 4096},                  // the longest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.delay);
    PluginUnit unit(PluginComponent::sampleDelay(), kRate);
    ASSERT_TRUE(unit.setParameter(SampleDelay::delaySymbol, c.delay));
    const size_t frames = static_cast<size_t>(c.frames) + 20000;
    std::vector<float> left = noise(frames, 11, 0.5f);
    std::vector<float> right = noise(frames, 12, 0.5f);
    const std::vector<float> dryL = left, dryR = right;
    run(unit, left, right, c.block);
    EXPECT_EQ(firstMismatch(left, dryL, c.frames), -1);
    EXPECT_EQ(firstMismatch(right, dryR, c.frames), -1);
    EXPECT_EQ(unit.renderErrors.load(), 0);
  }
}

TEST(SampleDelay, StateSurvivesTheSongFileAndBypassPlaysTheInput) {
  auto unit = std::make_unique<PluginUnit>(PluginComponent::sampleDelay(), kRate);
  ASSERT_TRUE(unit->setParameter(SampleDelay::delaySymbol, 480.0f));
  EXPECT_EQ(unit->parametersChanged.load(), 1);
  Song song = Song::make(Uuid::random(), "S");
  FXChannel fx;
  fx.id = Uuid::random();
  fx.inserts.push_back({Uuid::random(), PluginComponent::sampleDelay(), unit->saveState(), false});
  song.fxChannels.push_back(fx);
  const Song back = SongFile::song(SongFile::data(song));
  const PluginInsert& insert = back.fxChannels.at(0).inserts.at(0);
  ASSERT_TRUE(insert.state);
  PluginUnit restored(insert.component, kRate, insert.state);
  EXPECT_EQ(restored.parameter(SampleDelay::delaySymbol), 480.0f);
  std::vector<float> left = noise(6000, 21, 0.5f);
  std::vector<float> right = noise(6000, 22, 0.5f);
  const std::vector<float> dryL = left, dryR = right;
  run(restored, left, right, 64);
  EXPECT_EQ(firstMismatch(left, dryL, 480), -1);
  EXPECT_EQ(firstMismatch(right, dryR, 480), -1);

  // Bypassed, the input plays unchanged (no latency to line up with); the
  // effect keeps running underneath, and its delay line is there again when
  // the bypass ends.
  restored.bypassed.store(1);
  std::vector<float> l2 = noise(6000, 23, 0.5f);
  std::vector<float> r2 = noise(6000, 24, 0.5f);
  const std::vector<float> dryL2 = l2;
  run(restored, l2, r2, 64);
  EXPECT_EQ(l2, dryL2);
  restored.bypassed.store(0);
  std::vector<float> l3(64, 0.0f), r3(64, 0.0f);
  run(restored, l3, r3, 64);
  EXPECT_EQ(l3[0], dryL2[6000 - 480]);

  // A reset while the output is cut empties the delay line.
  restored.resetWhileCut();
  std::vector<float> l4(480, 0.0f), r4(480, 0.0f);
  run(restored, l4, r4, 480);
  EXPECT_EQ(l4, std::vector<float>(480, 0.0f));
}

}  // namespace tavrin
