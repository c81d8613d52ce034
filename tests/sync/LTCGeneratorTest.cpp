#include <algorithm>
#include <cmath>
#include <fstream>
#include <vector>

#include <gtest/gtest.h>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/sync/LTCDecoder.h"
#include "TavrinCore/sync/LTCGenerator.h"
#include "TavrinCore/sync/LTCSynth.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

struct Planes {
  AudioFileFormat format;
  std::vector<std::vector<float>> channels;
};

Planes readAll(const fs::path& file) {
  AudioFileReader reader(file);
  Planes p{reader.format(), {}};
  p.channels.assign(static_cast<size_t>(p.format.channels),
                    std::vector<float>(static_cast<size_t>(p.format.frames)));
  std::vector<float*> planes;
  for (auto& c : p.channels) planes.push_back(c.data());
  if (p.format.frames > 0) reader.read(0, planes.data(), p.format.frames);
  return p;
}

std::vector<LTCDecoder::Frame> decode(const std::vector<float>& wave, TimecodeRate rate,
                                      double sampleRate) {
  LTCDecoder decoder;
  decoder.configure(rate, sampleRate);
  std::vector<LTCDecoder::Frame> frames;
  for (size_t at = 0; at < wave.size(); at += 1000) {
    const auto n = static_cast<int64_t>(std::min<size_t>(1000, wave.size() - at));
    decoder.feed(wave.data() + at, n, static_cast<int64_t>(at));
    for (int i = 0; i < decoder.outputCount(); ++i)
      frames.push_back(decoder.output()[static_cast<size_t>(i)]);
    decoder.clearOutput();
  }
  return frames;
}

TEST(LTCGenerator, WritesOneChannelOfTimecode) {
  test::TempDir dir;
  struct Case {
    const char* name;
    TimecodeRate rate;
    double sampleRate;
    int64_t channels, channel;
    double seconds, preRoll;
  };
  const Case cases[] = {
      {"four channels, LTC on 2", TimecodeRate::fps25, 48000, 4, 2, 1.5, 0.25},
      {"mono drop-frame at 44.1 kHz", TimecodeRate::fps2997DF, 44100, 1, 0, 2.0, 1.0},
      {"stereo 24 fps at 96 kHz, no pre-roll", TimecodeRate::fps24, 96000, 2, 0, 1.0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TimecodeDomain domain{c.rate, Timecode{10, 0, 0, 0, c.rate}.frameCount()};
    const fs::path file = dir / (std::string(c.name) + ".wav");
    const int64_t written = LTCGenerator::render(domain, c.sampleRate, c.seconds, c.preRoll, 0.5f,
                                                 c.channels, c.channel, file);
    const auto total = static_cast<int64_t>(c.sampleRate * c.seconds);
    EXPECT_EQ(written, total);
    const Planes p = readAll(file);
    EXPECT_EQ(p.format.container, AudioContainer::wav);
    EXPECT_EQ(p.format.sampleFormat, AudioSampleFormat::pcm16);
    EXPECT_EQ(p.format.channels, c.channels);
    EXPECT_EQ(p.format.frames, total);
    EXPECT_EQ(p.format.sampleRate, c.sampleRate);
    for (int64_t ch = 0; ch < c.channels; ++ch) {
      if (ch == c.channel) continue;
      const auto& plane = p.channels[static_cast<size_t>(ch)];
      EXPECT_TRUE(std::all_of(plane.begin(), plane.end(), [](float x) { return x == 0; })) << ch;
    }
    // The LTC channel is the live synthesiser's signal from −pre-roll on.
    const auto& ltc = p.channels[static_cast<size_t>(c.channel)];
    const auto pre = static_cast<int64_t>(std::llround(c.sampleRate * c.preRoll));
    LTCSynth synth;
    synth.configure(domain, c.sampleRate, 0);
    std::vector<float> live(static_cast<size_t>(total));
    synth.render(-pre, total, 0.5f, live.data());
    for (size_t i = 0; i < live.size(); ++i) ASSERT_NEAR(ltc[i], live[i], 1.0 / 32768) << i;
    // Read back as timecode: the origin starts at file sample `pre`.
    const auto frames = decode(ltc, c.rate, c.sampleRate);
    ASSERT_GT(frames.size(), 10u);
    for (const auto& f : frames) {
      const int64_t k = f.frameCount - domain.originFrames;
      EXPECT_EQ(f.timecode, Timecode::fromFrameCount(domain.originFrames + k, c.rate));
      EXPECT_EQ(std::llround(f.startSample),
                LTCFrame::sample(k, 0, false, c.rate, c.sampleRate) + pre);
    }
  }
}

TEST(LTCGenerator, EmptyFilesAndFailures) {
  test::TempDir dir;
  const TimecodeDomain domain{TimecodeRate::fps30, 108000};

  // No duration: a file with a header and no samples.
  EXPECT_EQ(LTCGenerator::render(domain, 48000, 0, 2, 1.0f, 1, 0, dir / "empty.wav"), 0);
  EXPECT_EQ(readAll(dir / "empty.wav").format.frames, 0);
  EXPECT_EQ(LTCGenerator::render(domain, 48000, NAN, 0, 1.0f, 1, 0, dir / "nan.wav"), 0);

  // An older file is replaced only by a complete one.
  EXPECT_EQ(LTCGenerator::render(domain, 48000, 0.5, 0, 1.0f, 1, 0, dir / "take.wav"), 24000);
  EXPECT_EQ(LTCGenerator::render(domain, 48000, 0.25, 0, 1.0f, 1, 0, dir / "take.wav"), 12000);
  EXPECT_EQ(readAll(dir / "take.wav").format.frames, 12000);

  // A target that cannot be replaced (a folder) is left as it is, with
  // nothing beside it.
  fs::create_directory(dir / "folder.wav");
  std::ofstream(dir / "folder.wav" / "keep") << "x";
  EXPECT_THROW(LTCGenerator::render(domain, 48000, 0.5, 0, 1.0f, 1, 0, dir / "folder.wav"), Error);
  EXPECT_TRUE(fs::exists(dir / "folder.wav" / "keep"));
  // A folder that is not there, and a name no audio type answers to.
  EXPECT_THROW(LTCGenerator::render(domain, 48000, 0.5, 0, 1.0f, 1, 0, dir / "none" / "a.wav"),
               Error);
  EXPECT_THROW(LTCGenerator::render(domain, 48000, 0.5, 0, 1.0f, 1, 0, dir / "a.txt"), Error);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"empty.wav", "folder.wav", "nan.wav", "take.wav"}));

  // A stop asked for by progress leaves nothing.
  const LTCGenerator::Span span{domain, 0, 200000};
  int calls = 0;
  EXPECT_FALSE(LTCGenerator::writeSpans(dir / "stopped.wav", AudioContainer::wav, {&span, 1}, 48000,
                                        1.0f, 1, 0, [&](double) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(fs::exists(dir / "stopped.wav"));
}

TEST(LTCGeneratorDeathTest, ChannelOutsideTheFile) {
  test::TempDir dir;
  EXPECT_DEATH(LTCGenerator::render({}, 48000, 1, 0, 1.0f, 2, 2, dir / "x.wav"), "");
  EXPECT_DEATH(LTCGenerator::render({}, 48000, 1, 0, 1.0f, 0, 0, dir / "x.wav"), "");
}

}  // namespace
}  // namespace tavrin
