#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "PluginTestSupport.h"
#include "TavrinCore/platform/PropertyList.h"
#include "TavrinCore/plugins/PluginState.h"
#include "TavrinCore/plugins/PluginUnit.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFile.h"
#include "support/RealtimeGuard.h"

namespace tavrin {

using namespace test;

namespace {

constexpr double kRate = 48000.0;

// Runs a stereo signal through the unit in device-sized blocks, inside the
// realtime guard, and gives back what came out.
void run(PluginUnit& unit, std::vector<float>& left, std::vector<float>& right, int64_t block) {
  inRealtime([&] {
    for (int64_t pos = 0; pos < static_cast<int64_t>(left.size()); pos += block) {
      const int64_t n = std::min<int64_t>(block, static_cast<int64_t>(left.size()) - pos);
      unit.process(left.data() + pos, right.data() + pos, n);
    }
  });
}

}  // namespace

TEST(PluginUnit, BalanceTrimMeasuresItsGainAndRestoredStateRendersAlike) {
  useTestPlugins();
  auto unit = std::make_unique<PluginUnit>(installed(kBalance), kRate);
  EXPECT_EQ(unit->latencyFrames(), 0);
  EXPECT_EQ(unit->parametersChanged.load(), 0);
  ASSERT_TRUE(unit->setParameter("trim", -6.0f));
  EXPECT_EQ(unit->parametersChanged.load(), 1);
  const size_t frames = 48000 * 2;
  std::vector<float> left = sine(1000, kRate, frames, 0.5f);
  std::vector<float> right = left;
  const std::vector<float> dry = left;
  run(*unit, left, right, 64);
  // The last half second, after the trim's smoothing has settled.
  const size_t from = frames - 24000;
  const double db = 20 * std::log10(rms(left.data() + from, 24000) / rms(dry.data() + from, 24000));
  EXPECT_NEAR(db, -6.0, 0.05);
  EXPECT_NEAR(20 * std::log10(rms(right.data() + from, 24000) / rms(dry.data() + from, 24000)),
              -6.0, 0.05);

  // Saved into the song, written, read back, restored into a new unit.
  const auto state = unit->saveState();
  ASSERT_TRUE(state);
  Song song = Song::make(Uuid::random(), "S");
  FXChannel fx;
  fx.id = Uuid::random();
  fx.inserts.push_back({Uuid::random(), unit->component(), std::nullopt, false});
  song.fxChannels.push_back(fx);
  song.mapInserts([&](PluginInsert& insert) { insert.state = unit->saveState(); });
  const Song back = SongFile::song(SongFile::data(song));
  ASSERT_EQ(back.fxChannels[0].inserts[0].state, state);
  auto restored = std::make_unique<PluginUnit>(back.fxChannels[0].inserts[0].component, kRate,
                                               back.fxChannels[0].inserts[0].state);
  EXPECT_EQ(restored->parameter("trim"), -6.0f);
  // Both settle on the same signal, then the next block must match bit for bit.
  std::vector<float> a = sine(1000, kRate, frames, 0.5f, frames);
  std::vector<float> b = a;
  std::vector<float> a2 = a, b2 = a;
  run(*unit, a, a2, 64);
  run(*restored, b, b2, 64);
  EXPECT_EQ(std::memcmp(a.data() + frames - 64, b.data() + frames - 64, 64 * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(a2.data() + frames - 64, b2.data() + frames - 64, 64 * sizeof(float)), 0);
}

TEST(PluginUnit, BypassedLimiterPlaysTheInputDelayedByItsLatency) {
  PluginUnit unit(installed(kLimiter), kRate);
  const int64_t latency = unit.latencyFrames();
  ASSERT_GT(latency, 0);
  EXPECT_EQ(unit.delayFrames(), latency);
  unit.bypassed.store(1);
  const size_t frames = 20000;
  std::vector<float> left = noise(frames, 1, 0.5f);
  std::vector<float> right = noise(frames, 2, 0.5f);
  const std::vector<float> dryL = left, dryR = right;
  run(unit, left, right, 333);  // blocks that do not divide the latency
  double residual = 0;
  for (size_t i = 0; i < frames; ++i) {
    const size_t d = static_cast<size_t>(latency);
    const float wantL = i < d ? 0.0f : dryL[i - d];
    const float wantR = i < d ? 0.0f : dryR[i - d];
    residual += std::fabs(left[i] - wantL) + std::fabs(right[i] - wantR);
  }
  EXPECT_EQ(residual, 0.0);
  EXPECT_EQ(unit.renderErrors.load(), 0);
}

TEST(PluginUnit, BrokenChunksPlayTheDelayedDrySignalAndCount) {
  useTestPlugins();
  PluginUnit unit(installed(kBroken), kRate);
  ASSERT_EQ(unit.latencyFrames(), 64);
  const size_t frames = 10000;
  std::vector<float> left = noise(frames, 3, 0.5f);
  std::vector<float> right = noise(frames, 4, 0.5f);
  const std::vector<float> dryL = left, dryR = right;
  // A working chunk first: the effect passes its input straight through.
  run(unit, left, right, 10000);
  EXPECT_EQ(unit.sampleTime(), 10000);
  EXPECT_EQ(unit.renderErrors.load(), 0);
  EXPECT_EQ(left, dryL);

  ASSERT_TRUE(unit.setParameter("broken", 1.0f));
  std::vector<float> l2 = noise(frames, 5, 0.5f);
  std::vector<float> r2 = noise(frames, 6, 0.5f);
  const std::vector<float> dryL2 = l2, dryR2 = r2;
  run(unit, l2, r2, 10000);
  // 10,000 frames are three chunks of at most 4,096, each a failure.
  EXPECT_EQ(unit.sampleTime(), 20000);
  EXPECT_EQ(unit.renderErrors.load(), 3);
  for (size_t i = 0; i < frames; ++i) {
    const float wantL = i < 64 ? dryL[frames - 64 + i] : dryL2[i - 64];
    const float wantR = i < 64 ? dryR[frames - 64 + i] : dryR2[i - 64];
    ASSERT_EQ(l2[i], wantL) << i;
    ASSERT_EQ(r2[i], wantR) << i;
  }
}

TEST(PluginUnit, BypassSwitchesAtTheNextChunkAndZeroFramesDoNothing) {
  PluginUnit unit(installed(kBalance), kRate);
  unit.setParameter("trim", -20.0f);
  std::vector<float> left(100, 0.25f), right(100, 0.25f);
  unit.process(left.data(), right.data(), 0);
  unit.process(left.data(), right.data(), -5);
  EXPECT_EQ(unit.sampleTime(), 0);
  EXPECT_EQ(left, std::vector<float>(100, 0.25f));
  // Zero latency: bypassed output equals the input sample for sample.
  unit.bypassed.store(1);
  std::vector<float> l(9000, 0.25f), r(9000, -0.25f);
  run(unit, l, r, 9000);
  EXPECT_EQ(l, std::vector<float>(9000, 0.25f));
  EXPECT_EQ(r, std::vector<float>(9000, -0.25f));
}

TEST(PluginUnit, RefusedStatesLeaveTheDefaults) {
  useTestPlugins();
  const PluginComponent balance = installed(kBalance);
  PluginState good;
  good.controls["trim"] = 3.0f;
  const std::string bytes = good.write();
  ASSERT_EQ(PluginState::read(bytes), good);

  plist::Dictionary wrongControl;
  wrongControl["controls"] =
      plist::Value{plist::Dictionary{{"trim", plist::Value{std::string("3")}}}};
  plist::Dictionary wrongValues;
  wrongValues["values"] = plist::Value{plist::Array{plist::Value{uint64_t{1}}}};
  plist::Dictionary endless;
  endless["controls"] = plist::Value{plist::Dictionary{{"trim", plist::Value{HUGE_VAL}}}};
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"not a property list", "hello, world"},
      {"not a dictionary", plist::writeBinary(plist::Value{plist::Array{}})},
      {"a control that is text", plist::writeBinary(plist::Value{wrongControl})},
      {"a value that is a number", plist::writeBinary(plist::Value{wrongValues})},
      {"an endless control", plist::writeBinary(plist::Value{endless})},
      {"over the size cap", bytes + std::string(PluginState::maxBytes, '\0')},
      {"cut short", bytes.substr(0, bytes.size() / 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PluginState::read(c.bytes), std::nullopt);
    PluginUnit unit(balance, kRate, c.bytes);
    EXPECT_EQ(unit.parameter("trim"), 0.0f);
  }
  PluginUnit unit(balance, kRate, bytes);
  EXPECT_EQ(unit.parameter("trim"), 3.0f);
}

}  // namespace tavrin
