#include "TavrinCore/audio/ClickTrack.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <vector>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

// The 24-bit integer a float sample becomes in the file.
int file24(float s) {
  return static_cast<int>(std::clamp(std::round(double(s) * 8388608.0), -8388608.0, 8388607.0));
}

std::vector<int> readInts(const std::filesystem::path& path, SF_INFO& info) {
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
  if (!f) return {};
  std::vector<int> data(static_cast<size_t>(info.frames * info.channels));
  sf_readf_int(f, data.data(), info.frames);
  sf_close(f);
  for (int& v : data) v /= 256;  // back from the top 24 bits of an int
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

  SF_INFO info{};
  const auto data = readInts(path, info);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
  EXPECT_EQ(info.frames, static_cast<sf_count_t>(std::floor(rate * 7.0)));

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
  SF_INFO again{};
  readInts(dir / "again.wav", again);
  EXPECT_EQ(again.frames, 44100);
  ClickTrack::render(map, rate, 1.0, dir / "click.aiff");
  SF_INFO aiff{};
  readInts(dir / "click.aiff", aiff);
  EXPECT_EQ(aiff.format & SF_FORMAT_TYPEMASK, SF_FORMAT_AIFF);
  EXPECT_THROW(ClickTrack::render(map, rate, 1.0, dir / "click.mp3"), Error);
  EXPECT_THROW(ClickTrack::render(map, rate, 1.0, dir / "missing" / "click.wav"), Error);

  // No duration: an empty file and the (empty) beat list.
  EXPECT_TRUE(ClickTrack::render(map, rate, 0.0, dir / "empty.wav").empty());
}

}  // namespace tavrin
