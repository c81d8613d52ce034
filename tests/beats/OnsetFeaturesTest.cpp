// Onset features: their sizes, the scaling of the power spectrum, reading
// files into mono at the analysis rate.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <complex>
#include <fstream>

#include "TavrinCore/beats/OnsetFeatures.h"
#include "TavrinCore/beats/Texts.h"
#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/RealFft.h"
#include "support/TempDir.h"

using namespace tavrin;
namespace BA = tavrin::BeatAnalysis;

namespace {

void writeWav(const std::filesystem::path& file, double rate, int channels,
              const std::vector<float>& interleaved) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
  ASSERT_NE(sf, nullptr);
  sf_writef_float(sf, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
  sf_close(sf);
}

}  // namespace

TEST(OnsetFeatures, CurveLengthsFollowTheSampleCount) {
  struct Case {
    const char* name;
    size_t samples;
    size_t frames;
    size_t blocks;
  };
  const Case cases[] = {
      {"one sample", 1, 1, 1},        {"just under a hop", 255, 1, 8},    {"one hop", 256, 2, 8},
      {"short last block", 33, 1, 2}, {"ten seconds", 220500, 862, 6891},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> x(c.samples);
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.25f * std::sin(0.01f * static_cast<float>(i));
    const auto f = BA::features(x);
    EXPECT_EQ(f.onset.size(), c.frames);
    EXPECT_EQ(f.low.size(), c.frames);
    EXPECT_EQ(f.power.size(), c.frames);
    EXPECT_EQ(f.lowPower.size(), c.frames);
    EXPECT_EQ(f.highPower.size(), c.frames);
    EXPECT_EQ(f.energy.size(), c.blocks);
    EXPECT_DOUBLE_EQ(f.seconds, static_cast<double>(c.samples) / 22050.0);
    EXPECT_TRUE(f.hasPowers());
    if (c.samples < 256) {
      EXPECT_EQ(f.onset, std::vector<float>{0.0f});
    }
  }
  EXPECT_EQ(BA::features(std::vector<float>{}), BA::Features::empty());
  // A short last block is divided by the full block length.
  const auto one = BA::features(std::vector<float>{0.5f});
  EXPECT_FLOAT_EQ(one.energy[0], 0.25f * 0.03125f);
}

TEST(OnsetFeatures, ProgressReportsEvery512FramesThenOne) {
  std::vector<double> reports;
  BA::features(std::vector<float>(220500, 0.1f), [&](double p) { reports.push_back(p); });
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_DOUBLE_EQ(reports[0], 512.0 / 862.0);
  EXPECT_DOUBLE_EQ(reports[1], 1.0);
  reports.clear();
  BA::features(std::vector<float>{}, [&](double p) { reports.push_back(p); });
  EXPECT_TRUE(reports.empty());
}

TEST(OnsetFeatures, SilenceHasNoOnsetsAndAClickRaisesThem) {
  const auto silent = BA::features(std::vector<float>(22050, 0.0f));
  for (size_t k = 0; k < silent.onset.size(); ++k) {
    EXPECT_EQ(silent.onset[k], 0.0f);
    EXPECT_EQ(silent.low[k], 0.0f);
    EXPECT_EQ(silent.power[k], 0.0f);
  }
  std::vector<float> click(22050, 0.0f);
  click[11025] = 1.0f;
  const auto f = BA::features(click);
  // Frames whose window first reaches the click rise; after it the level falls.
  const size_t first = (11025 - 1024) / 256 + 1;
  EXPECT_GT(f.onset[first], 0.0f);
  for (size_t k = 0; k + 1 < first; ++k) EXPECT_EQ(f.onset[k], 0.0f) << k;
  for (size_t k = (11025 + 1024) / 256 + 1; k < f.onset.size(); ++k)
    EXPECT_EQ(f.onset[k], 0.0f) << k;
}

// The power of a bin is four times the squared magnitude of the plain DFT.
TEST(OnsetFeatures, PowerSpectrumMatchesADirectTransform) {
  const auto fft = RealFft::make(2048);
  ASSERT_TRUE(fft);
  std::vector<double> x(2048);
  for (size_t t = 0; t < x.size(); ++t) {
    const double w = 0.5 * (1 - std::cos(2 * M_PI * static_cast<double>(t) / 2048.0));
    x[t] = w * 0.7 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(t) / 22050.0 + 0.3);
    fft->input()[t] = static_cast<float>(x[t]);
  }
  fft->run();
  for (size_t k : {0u, 1u, 90u, 92u, 93u, 94u, 100u, 500u, 1024u}) {
    std::complex<double> direct = 0;
    for (size_t t = 0; t < x.size(); ++t)
      direct += x[t] * std::polar(1.0, -2 * M_PI * static_cast<double>(t * k) / 2048.0);
    const double expected = 4 * std::norm(direct);
    const double got = 4 * static_cast<double>(std::norm(fft->output()[k]));
    if (expected > 1e-3)
      EXPECT_LT(std::abs(got - expected) / expected, 1e-4) << k;
    else
      EXPECT_LT(got, 1e-2) << k;
  }
}

TEST(OnsetFeatures, ReadMonoAveragesChannelsAndConvertsTheRate) {
  test::TempDir dir;
  struct Case {
    const char* name;
    double rate;
    int channels;
    float left;
    float right;
    float expected;
  };
  const Case cases[] = {
      {"stereo average", 22050, 2, 0.5f, 0.25f, 0.375f},
      {"opposite channels cancel", 22050, 2, 0.5f, -0.5f, 0.0f},
      {"mono unscaled", 22050, 1, 0.5f, 0.0f, 0.5f},
      {"resampled", 44100, 2, 0.4f, 0.2f, 0.3f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frames = static_cast<size_t>(c.rate);  // one second
    std::vector<float> data;
    for (size_t i = 0; i < frames; ++i) {
      data.push_back(c.left);
      if (c.channels == 2) data.push_back(c.right);
    }
    const auto file = dir / (std::string(c.name) + ".wav");
    writeWav(file, c.rate, c.channels, data);
    std::vector<double> reports;
    const auto mono = BA::readMono(file, [&](double p) { reports.push_back(p); });
    EXPECT_NEAR(static_cast<double>(mono.size()), 22050.0, 2.0);
    EXPECT_NEAR(mono[mono.size() / 2], c.expected, 1e-3);
    ASSERT_FALSE(reports.empty());
    EXPECT_DOUBLE_EQ(reports.back(), 1.0);
  }
}

TEST(OnsetFeatures, UnreadableFilesFail) {
  test::TempDir dir;
  EXPECT_THROW(BA::readMono(dir / "missing.wav"), AudioFileError);
  const auto junk = dir / "junk.wav";
  std::ofstream(junk) << "not audio at all";
  EXPECT_THROW(BA::features(junk), AudioFileError);
}

TEST(OnsetFeatures, JsonRoundTripAndStrictKeys) {
  BA::Features f;
  f.onset = {0.5f, 1.25f};
  f.low = {0, 0.1f};
  f.energy = {0.25f};
  f.seconds = 0.5;
  const auto again = BA::Features::decode(json::Reader(f.encode()));
  EXPECT_EQ(again, f);
  json::Value missing = f.encode();
  missing.erase("power");
  EXPECT_THROW(BA::Features::decode(json::Reader(missing)), Error);
}
