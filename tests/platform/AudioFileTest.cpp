#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/realtime/RealtimeScope.h"
#include "support/RealtimeGuard.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

namespace fs = std::filesystem;

// Interleaved 24-bit values that touch both ends of the range and odd
// low bits, so any trip through a float of less precision shows.
std::vector<int32_t> testValues(int64_t frames, int64_t channels) {
  std::vector<int32_t> v(static_cast<size_t>(frames * channels));
  for (int64_t f = 0; f < frames; ++f)
    for (int64_t c = 0; c < channels; ++c) {
      int64_t x = (f * 2654435761LL + c * 40503) % 16777216 - 8388608;
      if (f == 0) x = c % 2 ? 8388607 : -8388608;
      v[static_cast<size_t>(f * channels + c)] = static_cast<int32_t>(x);
    }
  return v;
}

std::vector<std::vector<float>> readAll(AudioFileReader& reader) {
  const auto& format = reader.format();
  std::vector<std::vector<float>> planes(static_cast<size_t>(format.channels),
                                         std::vector<float>(static_cast<size_t>(format.frames)));
  std::vector<float*> pointers;
  for (auto& p : planes) pointers.push_back(p.data());
  EXPECT_EQ(reader.read(0, pointers.data(), format.frames), format.frames);
  return planes;
}

}  // namespace

TEST(AudioFile, WritesAndReadsBackEveryContainerExactly) {
  test::TempDir dir;
  struct Case {
    const char* name;
    AudioContainer container;
    AudioSampleFormat format;
    int shift;  // low bits the sample format cannot hold
  };
  const Case cases[] = {
      {"wav.wav", AudioContainer::wav, AudioSampleFormat::pcm24, 0},
      {"wav32.wav", AudioContainer::wav, AudioSampleFormat::pcm32, 0},
      {"wav16.wav", AudioContainer::wav, AudioSampleFormat::pcm16, 8},
      {"float.wav", AudioContainer::wav, AudioSampleFormat::float32, 0},
      {"aiff.aiff", AudioContainer::aiff, AudioSampleFormat::pcm24, 0},
      {"float.aifc", AudioContainer::aiff, AudioSampleFormat::float32, 0},
      {"caf.caf", AudioContainer::caf, AudioSampleFormat::pcm24, 0},
      {"float.caf", AudioContainer::caf, AudioSampleFormat::float32, 0},
      {"flac.flac", AudioContainer::flac, AudioSampleFormat::pcm24, 0},
      {"flac16.flac", AudioContainer::flac, AudioSampleFormat::pcm16, 8},
  };
  const int64_t frames = 1001, channels = 3;
  std::vector<int32_t> values = testValues(frames, channels);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> stored = values;
    for (int32_t& v : stored) v = (v >> c.shift) * (1 << c.shift);
    {
      AudioFileWriter writer(dir / c.name, c.container, c.format, 48000, channels);
      writer.writeInt24(stored.data(), 400);
      writer.writeInt24(stored.data() + 400 * channels, frames - 400);
      writer.close();
    }
    const AudioFileFormat expected{c.container, c.format, 48000, channels, frames};
    EXPECT_EQ(probeAudioFormat(dir / c.name), expected);
    AudioFileReader reader(dir / c.name, 64);
    EXPECT_EQ(reader.format(), expected);
    const auto planes = readAll(reader);
    int64_t wrong = 0;
    for (int64_t f = 0; f < frames; ++f)
      for (int64_t ch = 0; ch < channels; ++ch) {
        const double back = static_cast<double>(planes[ch][f]) * 8388608.0;
        if (back != stored[static_cast<size_t>(f * channels + ch)]) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(AudioFile, ReadsFramesAtAPositionIntoPlanes) {
  test::TempDir dir;
  const int64_t frames = 500, channels = 2;
  const auto values = testValues(frames, channels);
  AudioFileWriter writer(dir / "a.wav", AudioContainer::wav, AudioSampleFormat::pcm24, 44100,
                         channels);
  writer.writeInt24(values.data(), frames);
  writer.close();

  auto sample = [&](int64_t f, int64_t c) {
    return static_cast<float>(values[static_cast<size_t>(f * channels + c)] / 8388608.0);
  };
  struct Case {
    const char* name;
    int64_t position, frames, expected;
  };
  const Case cases[] = {
      {"from the start", 0, 10, 10},
      {"in the middle", 250, 100, 100},
      {"backwards again", 3, 7, 7},
      {"across the end", 480, 50, 20},
      {"at the end", 500, 5, 0},
      {"past the end", 900, 5, 0},
      {"negative position", -1, 5, 0},
      {"nothing asked", 10, 0, 0},
      {"longer than one chunk", 1, 499, 499},
  };
  AudioFileReader reader(dir / "a.wav", 16);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const float untouched = 42.0f;
    std::vector<float> left(static_cast<size_t>(c.frames) + 3, untouched);
    std::vector<float> right(left);
    float* planes[] = {left.data(), right.data()};
    EXPECT_EQ(reader.read(c.position, planes, c.frames), c.expected);
    for (int64_t i = 0; i < static_cast<int64_t>(left.size()); ++i) {
      const bool read = i < c.expected;
      EXPECT_EQ(left[i], read ? sample(c.position + i, 0) : untouched) << i;
      EXPECT_EQ(right[i], read ? sample(c.position + i, 1) : untouched) << i;
    }
  }
}

TEST(AudioFile, ReadingAllocatesNothingAndTakesNoLock) {
  test::TempDir dir;
  const auto values = testValues(300, 2);
  AudioFileWriter writer(dir / "a.caf", AudioContainer::caf, AudioSampleFormat::float32, 48000, 2);
  writer.writeInt24(values.data(), 300);
  writer.close();
  AudioFileReader reader(dir / "a.caf", 32);
  std::vector<float> left(300), right(300);
  float* planes[] = {left.data(), right.data()};
  int64_t got = 0;
  {
    RealtimeScope scope;
    got = reader.read(100, planes, 200) + reader.read(0, planes, 100);
  }
  EXPECT_EQ(got, 300);
  // Reading a file is a file call by its nature; memory and locks are not.
  const auto seen = test::takeRealtimeViolations();
  EXPECT_EQ(seen.allocations, 0) << seen.first;
  EXPECT_EQ(seen.locks, 0) << seen.first;
}

TEST(AudioFile, RefusesWhatIsNoAudioFileWithoutBlocking) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
  std::ofstream(dir / "text.wav") << "not audio at all";
  std::ofstream(dir / "empty.wav");
  fs::create_directories(dir / "folder.wav");
  for (const char* name : {"fifo.wav", "text.wav", "empty.wav", "folder.wav", "missing.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(probeAudioFormat(dir / name), AudioFileError);
    EXPECT_THROW(AudioFileReader(dir / name), AudioFileError);
  }
  // A writer neither blocks on a FIFO nor follows a link out of its folder.
  EXPECT_THROW(
      AudioFileWriter(dir / "fifo.wav", AudioContainer::wav, AudioSampleFormat::pcm24, 48000, 2),
      AudioFileError);
  std::ofstream(dir / "target.wav") << "keep";
  fs::create_symlink(dir / "target.wav", dir / "link.wav");
  EXPECT_THROW(
      AudioFileWriter(dir / "link.wav", AudioContainer::wav, AudioSampleFormat::pcm24, 48000, 2),
      AudioFileError);
  std::ifstream kept(dir / "target.wav");
  std::string content;
  kept >> content;
  EXPECT_EQ(content, "keep");
}

TEST(AudioFile, WriterRefusesShapesItCannotWrite) {
  test::TempDir dir;
  struct Case {
    const char* name;
    AudioContainer container;
    AudioSampleFormat format;
    double rate;
    int64_t channels;
  };
  const Case cases[] = {
      {"float FLAC", AudioContainer::flac, AudioSampleFormat::float32, 48000, 2},
      {"unknown container", AudioContainer::other, AudioSampleFormat::pcm24, 48000, 2},
      {"unknown format", AudioContainer::wav, AudioSampleFormat::other, 48000, 2},
      {"zero rate", AudioContainer::wav, AudioSampleFormat::pcm24, 0, 2},
      {"NaN rate", AudioContainer::wav, AudioSampleFormat::pcm24, std::nan(""), 2},
      {"huge rate", AudioContainer::wav, AudioSampleFormat::pcm24, 1e12, 2},
      {"no channels", AudioContainer::wav, AudioSampleFormat::pcm24, 48000, 0},
      {"too many channels", AudioContainer::wav, AudioSampleFormat::pcm24, 48000, 100000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(AudioFileWriter(dir / "x.wav", c.container, c.format, c.rate, c.channels),
                 AudioFileError);
    EXPECT_FALSE(fs::exists(dir / "x.wav"));
  }
}

TEST(AudioFile, ContainersFollowTheExtension) {
  struct Case {
    const char* name;
    std::optional<AudioContainer> expected;
  };
  const Case cases[] = {
      {"a.wav", AudioContainer::wav},
      {"a.WAVE", AudioContainer::wav},
      {"a.aif", AudioContainer::aiff},
      {"a.AIFF", AudioContainer::aiff},
      {"a.aifc", AudioContainer::aiff},
      {"a.caf", AudioContainer::caf},
      {"a.flac", AudioContainer::flac},
      {"a.mp3", std::nullopt},
      {"wav", std::nullopt},
      {".wav", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(audioContainerForExtension(c.name), c.expected);
  }
}

}  // namespace tavrin
