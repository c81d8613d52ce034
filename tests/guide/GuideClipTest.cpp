#include "TavrinCore/guide/GuideClip.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tavrin {

TEST(GuideClip, OwnsItsSamplesAndNeverIsEmpty) {
  const GuideClip empty({}, 48000.0);
  EXPECT_EQ(empty.count(), 1);
  EXPECT_EQ(empty.samples()[0], 0.0f);
  const GuideClip clip({0.1f, -0.2f, 0.3f}, 44100.0);
  EXPECT_EQ(clip.count(), 3);
  EXPECT_EQ(clip.array(), (std::vector<float>{0.1f, -0.2f, 0.3f}));
  EXPECT_EQ(clip.sampleRate(), 44100.0);
}

TEST(GuideClip, TrimmingCutsNormalisesAndFades) {
  const auto t = GuideClip::trimmed({0, 0, 0.5f, 1.0f, 0.5f, 0, 0}, 1000.0);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->size(), 5u);
  const float in[] = {0.5f, 1.0f, 0.5f, 0.0f, 0.0f};
  for (int i = 0; i < 5; ++i) {
    const float factor = 0.5f * (static_cast<float>(5 - i) / 11.0f);
    EXPECT_FLOAT_EQ((*t)[i], in[i] * factor) << i;
  }
  EXPECT_FALSE(GuideClip::trimmed({}, 48000.0));
  EXPECT_FALSE(GuideClip::trimmed({0, 0, 0}, 48000.0));
  EXPECT_FALSE(GuideClip::trimmed({0.00001f, -0.00001f}, 48000.0));

  // At 48 kHz: 960 samples of tail, a 48-sample fade-in, a 480-sample fade-out.
  std::vector<float> speech(3000, 0.0f);
  for (int i = 100; i < 1100; ++i) speech[i] = 0.8f * std::sin(i * 0.05f) + 0.1f;
  const auto body = GuideClip::trimmed(speech, 48000.0);
  ASSERT_TRUE(body);
  EXPECT_EQ(body->size(), 1000u + 960u);
  float peak = 0;
  for (float s : *body) peak = std::max(peak, std::fabs(s));
  EXPECT_LE(peak, 0.5f);
  EXPECT_GT(peak, 0.45f);
}

TEST(GuideClip, ResamplingConvertsTheRate) {
  std::vector<float> tone(48000);
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = 0.5f * std::sin(2 * M_PI * 440.0 * i / 24000.0);
  EXPECT_EQ(GuideClip::resampled(tone, 24000.0, 24000.0), tone);
  EXPECT_TRUE(GuideClip::resampled({}, 24000.0, 48000.0).empty());
  const auto up = GuideClip::resampled(tone, 24000.0, 48000.0);
  EXPECT_NEAR(static_cast<double>(up.size()), 96000.0, 100.0);
  EXPECT_LE(up.size(), 97024u);  // the output buffer's capacity
  // The tone keeps its pitch: compare with a 440 Hz sine at the new rate in the
  // middle, where the converter's edges do not reach.
  double error = 0;
  double best = 1e9;
  for (int shift = -40; shift <= 40; ++shift) {
    error = 0;
    for (int i = 40000; i < 41000; ++i)
      error = std::max(error,
                       std::fabs(up[i] - 0.5 * std::sin(2 * M_PI * 440.0 * (i + shift) / 48000.0)));
    best = std::min(best, error);
  }
  EXPECT_LT(best, 1e-3);
  // A rate that cannot be converted leaves the samples as they are.
  EXPECT_EQ(GuideClip::resampled(tone, 0.0, 48000.0), tone);
}

}  // namespace tavrin
