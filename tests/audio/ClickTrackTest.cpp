#include "TavrinCore/audio/ClickTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

// The 24-bit integer a float sample becomes in the file.
int file24(float s) {
  return static_cast<int>(std::clamp(std::round(double(s) * 8388608.0), -8388608.0, 8388607.0));
}

// The file's samples as the 24-bit integers they hold (a 24-bit value read
// as a float is exact), interleaved.
std::vector<int> readInts(const std::filesystem::path& path, AudioFileFormat& format) {
  AudioFileReader reader(path);
  format = reader.format();
  const auto frames = static_cast<size_t>(format.frames);
  const auto channels = static_cast<size_t>(format.channels);
  std::vector<std::vector<float>> planes(channels, std::vector<float>(frames));
  std::vector<float*> pointers;
  for (auto& p : planes) pointers.push_back(p.data());
  EXPECT_EQ(reader.read(0, pointers.data(), format.frames), format.frames);
  std::vector<int> data(frames * channels);
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < channels; ++c)
      data[f * channels + c] = static_cast<int>(double(planes[c][f]) * 8388608.0);
  return data;
}

}  // namespace

TEST(ClickTrack, WritesBeatsAtTheirExactFramesAs24BitStereo) {
  // 100 BPM with a 3/4 bar and a tempo step, at 44.1 kHz: onsets fall on
  // frames that are not multiples of anything convenient.
  const TempoMap map(
      {{0, 100.0, std::nullopt, std::nullopt}, {5760, 133.0, std::nullopt, std::nullopt}},
      {{0, {4, 4}}, {1, {3, 4}}, {2, {4, 4}}});
  const double rate = 44100.0;
  test::TempDir dir;
  const auto path = test::outputFolder() / "listen" / "ClickTrack.wav";
  std::filesystem::create_directories(path.parent_path());
  const auto beats = ClickTrack::render(map, rate, 7.0, path);
  ASSERT_EQ(beats, ClickTrack::beats(map, rate, 7.0));
  ASSERT_GT(beats.size(), 10u);

  AudioFileFormat info;
  const auto data = readInts(path, info);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.sampleRate, 44100);
  EXPECT_EQ(info.container, AudioContainer::wav);
  EXPECT_EQ(info.sampleFormat, AudioSampleFormat::pcm24);
  EXPECT_EQ(info.frames, static_cast<int64_t>(std::floor(rate * 7.0)));

  const int64_t burst = ClickTrack::burstFrames(rate);
  std::vector<float> expected(static_cast<size_t>(info.frames), 0.0f);
  for (const auto& b : beats) {
    EXPECT_EQ(b.frame, map.frame(b.tick, rate));
    for (int64_t i = 0; i < burst && b.frame + i < info.frames; ++i)
      expected[b.frame + i] += ClickTrack::burstSample(i, rate, b.isDownbeat);
  }
  for (int64_t f = 0; f < info.frames; ++f) {
    ASSERT_EQ(data[2 * f], file24(expected[f])) << f;
    ASSERT_EQ(data[2 * f + 1], data[2 * f]) << f;
  }
  // The first sample after each onset is exactly where the beat says.
  for (const auto& b : beats) {
    EXPECT_EQ(data[2 * b.frame], 0);  // sin(0)
    EXPECT_NE(data[2 * (b.frame + 1)], 0) << b.tick;
    if (b.frame > 0) {
      EXPECT_EQ(data[2 * (b.frame - 1)], 0) << b.tick;
    }
  }

  // Rewriting replaces the file; other types follow the extension.
  ClickTrack::render(map, rate, 1.0, dir / "again.wav");
  ClickTrack::render(map, rate, 1.0, dir / "again.wav");
  AudioFileFormat again;
  readInts(dir / "again.wav", again);
  EXPECT_EQ(again.frames, 44100);
  ClickTrack::render(map, rate, 1.0, dir / "click.aiff");
  AudioFileFormat aiff;
  readInts(dir / "click.aiff", aiff);
  EXPECT_EQ(aiff.container, AudioContainer::aiff);
  EXPECT_THROW(ClickTrack::render(map, rate, 1.0, dir / "click.mp3"), Error);
  EXPECT_THROW(ClickTrack::render(map, rate, 1.0, dir / "missing" / "click.wav"), Error);

  // No duration: an empty file and the (empty) beat list.
  EXPECT_TRUE(ClickTrack::render(map, rate, 0.0, dir / "empty.wav").empty());
}

}  // namespace tavrin
