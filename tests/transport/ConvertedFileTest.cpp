#include <gtest/gtest.h>
#include <soxr.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "StemFiles.h"
#include "TavrinCore/platform/StableHash.h"
#include "TavrinCore/song/SongFile.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

std::vector<std::vector<float>> readAll(const fs::path& path) {
  AudioFileReader reader(path);
  const auto format = reader.format();
  std::vector<std::vector<float>> planes(static_cast<size_t>(format.channels),
                                         std::vector<float>(static_cast<size_t>(format.frames)));
  std::vector<float*> pointers;
  for (auto& p : planes) pointers.push_back(p.data());
  reader.read(0, pointers.data(), format.frames);
  return planes;
}

size_t filesIn(const fs::path& folder) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(ConvertedFile, MatchesOneShotConversionAndIsReused) {
  test::TempDir dir;
  const auto source = dir / "Bass.caf";
  test::writePulseFile(source, AudioContainer::caf, AudioSampleFormat::pcm24, 44100, 2, 100000, 6);
  const auto out = dir / "converted";
  fs::create_directories(out);
  std::vector<double> progress;
  const auto converted =
      StemStreamer::convertedFile(source, 48000, out, [&](double p) { progress.push_back(p); });
  ASSERT_FALSE(progress.empty());
  EXPECT_DOUBLE_EQ(progress.back(), 1.0);
  EXPECT_EQ(probeAudioFormat(converted).container, AudioContainer::caf);
  EXPECT_EQ(probeAudioFormat(converted).sampleFormat, AudioSampleFormat::float32);
  EXPECT_EQ(probeAudioFormat(converted).sampleRate, 48000);

  // The same samples through a one-shot conversion at the same quality.
  const auto input = readAll(source);
  const auto streamed = readAll(converted);
  for (size_t c = 0; c < 2; ++c) {
    std::vector<float> expected(static_cast<size_t>(int64_t{100000} * 48000 / 44100 + 16));
    size_t made = 0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, 0);
    ASSERT_EQ(soxr_oneshot(44100, 48000, 1, input[c].data(), input[c].size(), nullptr,
                           expected.data(), expected.size(), &made, &io, &quality, nullptr),
              nullptr);
    EXPECT_NEAR(static_cast<double>(streamed[c].size()), static_cast<double>(made), 2.0);
    double worst = 0;
    for (size_t i = 0; i < std::min(made, streamed[c].size()); ++i)
      worst = std::max(worst, std::abs(static_cast<double>(streamed[c][i]) - expected[i]));
    EXPECT_LT(20 * std::log10(worst + 1e-30), -120.0) << "channel " << c;
  }

  // Converted once: the second call finds the copy and writes nothing.
  const auto written = fs::last_write_time(converted);
  EXPECT_EQ(StemStreamer::convertedFile(source, 48000, out), converted);
  EXPECT_EQ(fs::last_write_time(converted), written);
  EXPECT_EQ(filesIn(out), 1u);
}

TEST(ConvertedFile, NameCarriesRateAndVersionHash) {
  test::TempDir dir;
  const auto source = dir / "drums.aiff";
  test::writePulseFile(source, AudioContainer::aiff, AudioSampleFormat::pcm24, 44100, 1, 5000, 7);
  const auto out = dir / "out";
  fs::create_directories(out);
  const auto converted = StemStreamer::convertedFile(source, 48000.9, out);
  EXPECT_EQ(converted.filename().string(), "drums-48000-" + fileVersionHash(source) + ".caf");
  EXPECT_EQ(fileVersionHash(source), std::to_string(fnv1a64(fileVersionKey(source))));

  // Touching the source gives a new name; the old copy stays.
  fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(5));
  const auto again = StemStreamer::convertedFile(source, 48000.9, out);
  EXPECT_NE(again, converted);
  EXPECT_TRUE(fs::exists(converted));
  EXPECT_EQ(filesIn(out), 2u);

  // A source that cannot be opened fails even with its copy in place.
  fs::remove(source);
  EXPECT_THROW(StemStreamer::convertedFile(source, 48000.9, out), AudioFileError);
}

TEST(ConvertedFile, FnvKnownValues) {
  EXPECT_EQ(fnv1a64(""), 14695981039346656037ull);
  EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);
}

TEST(ConvertedFile, NoConverterGivesTheMessage) {
  test::TempDir dir;
  const auto source = dir / "drums.aiff";
  test::writePulseFile(source, AudioContainer::aiff, AudioSampleFormat::pcm24, 44100, 1, 5000, 7);
  for (const double rate : {0.0, -48000.0, std::nan("")}) {
    try {
      StemStreamer::convertedFile(source, rate, dir.path());
      ADD_FAILURE() << rate;
    } catch (const SongFile::LoadError& error) {
      const std::string expected = std::isnan(rate)
                                       ? "Cannot convert drums.aiff to 0 Hz"
                                       : "Cannot convert drums.aiff to " +
                                             std::to_string(static_cast<int64_t>(rate)) + " Hz";
      EXPECT_EQ(std::string(error.what()), expected);
    }
  }
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(ConvertedFile, ReadErrorFailsAndLeavesNoFile) {
  test::TempDir dir;
  const auto source = dir / "Vox.wav";
  test::writePulseFile(source, AudioContainer::wav, AudioSampleFormat::pcm24, 44100, 1, 200000, 8);
  const auto out = dir / "out";
  fs::create_directories(out);
  bool cut = false;
  // Cut short on disk while it is being converted.
  EXPECT_THROW(StemStreamer::convertedFile(source, 48000, out,
                                           [&](double) {
                                             if (!cut) fs::resize_file(source, 44 + 50000 * 3);
                                             cut = true;
                                           }),
               AudioFileError);
  EXPECT_EQ(filesIn(out), 0u);
}

}  // namespace
}  // namespace tavrin
