#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/StageRig.h"

namespace tavrin {
namespace {

TEST(EngineSettings, RoutingWordsPackFirstChannelAndWidth) {
  struct Case {
    OutputRouting routing;
    int64_t word;
  };
  const Case cases[] = {
      {OutputRouting::deviceChannels(4, 1), 1025},   {OutputRouting::deviceChannels(0, 2), 2},
      {OutputRouting::deviceChannels(6, 8), 1538},   {OutputRouting::inherit(), 2},
      {OutputRouting::deviceChannels(-3, 2), 2},     {OutputRouting::deviceChannels(0, 0), 1},
      {OutputRouting::deviceChannels(63, 1), 16129},
  };
  for (const auto& c : cases) EXPECT_EQ(EngineSettings::routingWord(c.routing), c.word);
}

TEST(EngineSettings, GainsFollowTheirSettingsWithinTheirRanges) {
  struct Keyboard {
    bool enabled, armed, suspended;
    double db;
    float gain;
  };
  const Keyboard keyboard[] = {
      {true, true, false, 0.0, 1.0f},
      {true, true, false, 12.0, static_cast<float>(std::pow(10.0, 6.0 / 20.0))},
      {true, true, false, -60.0, 0.0f},
      {true, true, false, std::numeric_limits<double>::quiet_NaN(), 0.0f},
      {false, true, false, 0.0, 0.0f},
      {true, false, false, 0.0, 0.0f},
      {true, true, true, 0.0, 0.0f},
  };
  for (const auto& k : keyboard)
    EXPECT_FLOAT_EQ(EngineSettings::keyboardGain(k.enabled, k.armed, k.suspended, k.db), k.gain)
        << k.db;
  EXPECT_GT(EngineSettings::keyboardGain(true, true, false, -59.9), 0.0f);

  struct Guide {
    bool enabled;
    double db;
    float gain;
  };
  const Guide guide[] = {
      {true, 0.0, 1.0f},        {true, 20.0, 3.9810717f},
      {true, 12.0, 3.9810717f}, {true, std::numeric_limits<double>::quiet_NaN(), 3.9810717f},
      {true, -80.0, 0.001f},    {false, 0.0, 0.0f},
  };
  for (const auto& g : guide)
    EXPECT_FLOAT_EQ(EngineSettings::guideGain(g.enabled, g.db), g.gain) << g.db;
}

// Every setter writes the renderer's cells at once; the click's level waits
// while the click is off; the guide follows the click until it has its own
// routing.
TEST(EngineSettings, SettersWriteTheRenderersCells) {
  test::StageRig rig;
  EngineSettings& s = rig.engine->settings();
  TransportRenderer& r = rig.engine->renderer();

  s.setMetronomeLevel(0.3f);
  EXPECT_EQ(r.clickGain.load(), 0.0f);
  s.setMetronomeEnabled(true);
  EXPECT_FLOAT_EQ(r.clickGain.load(), 0.3f);
  s.setMetronomeLevel(0.5f);
  EXPECT_FLOAT_EQ(r.clickGain.load(), 0.5f);
  s.setMetronomeEnabled(false);
  EXPECT_EQ(r.clickGain.load(), 0.0f);

  s.setClickRouting(OutputRouting::deviceChannels(4, 1));
  EXPECT_EQ(r.clickRouting.load(), 1025);
  EXPECT_EQ(r.guideRouting.load(), 1025);
  s.setGuideRouting(OutputRouting::deviceChannels(6, 2));
  EXPECT_EQ(r.guideRouting.load(), 1538);
  s.setClickRouting(OutputRouting::deviceChannels(0, 2));
  EXPECT_EQ(r.clickRouting.load(), 2);
  EXPECT_EQ(r.guideRouting.load(), 1538);
  s.setGuideRouting(std::nullopt);
  EXPECT_EQ(r.guideRouting.load(), 2);

  EXPECT_EQ(s.keyboardSoundGain(), 0.0f);
  s.setKeyboardSoundArmed(true);
  EXPECT_FLOAT_EQ(s.keyboardSoundGain(), 1.0f);
  s.setKeyboardSoundLevelDb(12.0);
  EXPECT_NEAR(s.keyboardSoundGain(), 1.9952623f, 1e-6);
  EXPECT_EQ(rig.engine->state().keyboardSoundLevelDb, 12.0);
  s.setKeyboardSoundSuspended(true);
  EXPECT_EQ(s.keyboardSoundGain(), 0.0f);
  s.setKeyboardSoundSuspended(false);
  EXPECT_NEAR(s.keyboardSoundGain(), 1.9952623f, 1e-6);
  s.setKeyboardSoundEnabled(false);
  EXPECT_EQ(s.keyboardSoundGain(), 0.0f);
  s.setKeyboardSoundRouting(OutputRouting::deviceChannels(2, 1));
  EXPECT_EQ(r.keyboard.routing.load(), 513);

  s.setGuideLevelDb(-80.0);
  EXPECT_EQ(r.guideGain.load(), 0.0f);
  s.setGuideEnabled(true);
  EXPECT_FLOAT_EQ(r.guideGain.load(), 0.001f);
  s.setGuideEnabled(false);
  EXPECT_EQ(r.guideGain.load(), 0.0f);
}

}  // namespace
}  // namespace tavrin
