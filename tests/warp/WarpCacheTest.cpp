#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <limits>

#include "TavrinCore/platform/Fnv1a64.h"
#include "TavrinCore/warp/WarpCache.h"
#include "support/TempDir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using Conform = WarpPlan::Conform;

void write(const fs::path& file, size_t bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << std::string(bytes, 'a');
}

void setMilliseconds(const fs::path& file, int64_t ms) {
  const auto sys = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms));
  fs::last_write_time(file, std::chrono::file_clock::from_sys(sys));
}

std::string hashOf(const std::string& key) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%llX",
                static_cast<unsigned long long>(Fnv1a64().text(key).value()));
  return buffer;
}

TEST(WarpCache, NamesCarryTheSourceAndTheConform) {
  test::TempDir dir;
  const fs::path drums = dir / "Audio/Drums.wav";
  write(drums, 1234);
  setMilliseconds(drums, 1700000000123);
  const std::string key = "Audio/Drums.wav|1700000000123|1234";
  EXPECT_EQ(WarpCache::sourceKey(drums, dir.path()), key);
  const std::string h = hashOf(key);

  Conform plain = Conform::make(0.95, 2);
  EXPECT_EQ(WarpCache::url(drums, dir.path(), 48000, plain)->filename().string(),
            "Drums-48000-r0.9500-s+2.00-v1-" + h + ".caf");
  Conform ramped = Conform::make(0.95, 2, WarpTime::Ramp{1.05, 12.5, 20});
  ramped.pitchSteps = {{30, -2}};
  EXPECT_EQ(WarpCache::url(drums, dir.path(), 48000, ramped)->filename().string(),
            "Drums-48000-r0.9500-x1.0500-12500-20000-s+2.00-k-2.00-30000-v1-" + h + ".caf");
  EXPECT_EQ(WarpCache::url(drums, dir.path(), 44100.0, plain)->filename().string().substr(0, 12),
            "Drums-44100-");

  struct Semitones {
    double value;
    const char* piece;
  };
  for (const Semitones& s :
       {Semitones{0, "-s0-"}, Semitones{-0.0, "-s0-"}, Semitones{1.5, "-s+1.50-"},
        Semitones{-3, "-s-3.00-"}, Semitones{0.004, "-s+0.004-"}, Semitones{-0.004, "-s-0.004-"}}) {
    const std::string name =
        WarpCache::url(drums, dir.path(), 48000, Conform::make(1, s.value))->filename().string();
    EXPECT_NE(name.find(s.piece), std::string::npos) << name;
  }
  // Values the short forms would round are printed in full, so different
  // conforms never share a file.
  const auto exact = WarpCache::url(drums, dir.path(), 48000,
                                    Conform::make(1, 0, WarpTime::Ramp{1.0 / 1.07, 0.0004, 2}));
  const auto rounded =
      WarpCache::url(drums, dir.path(), 48000, Conform::make(1, 0, WarpTime::Ramp{0.9346, 0, 2}));
  EXPECT_NE(exact, rounded);
  EXPECT_EQ(WarpCache::usualRates.size(), 6u);
}

TEST(WarpCache, SourceKeys) {
  test::TempDir dir;
  const fs::path song = dir / "Song";
  fs::create_directories(song);
  const fs::path outside = dir / "Other/Bass.wav";
  const fs::path sibling = dir / "SongX/Bass.wav";
  write(outside, 3);
  write(sibling, 3);
  EXPECT_EQ(WarpCache::sourceKey(outside, song).rfind(outside.generic_string() + "|", 0), 0u);
  EXPECT_EQ(WarpCache::sourceKey(sibling, song).rfind(sibling.generic_string() + "|", 0), 0u);
  const std::string gone = WarpCache::sourceKey(song / "Gone.wav", song);
  EXPECT_EQ(gone, "Gone.wav|0|0");
  EXPECT_EQ(WarpCache::sourceHash(""), "CBF29CE484222325");
}

TEST(WarpCache, RefusesUnusableValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(WarpCache::refusal(48000, Conform::make(1.1, 2)));
  EXPECT_TRUE(WarpCache::refusal(nan, Conform::make(1.1, 2)));
  EXPECT_TRUE(WarpCache::refusal(0, Conform::make(1.1, 2)));
  EXPECT_TRUE(WarpCache::refusal(48000, Conform::make(inf, 2)));
  EXPECT_TRUE(WarpCache::refusal(48000, Conform::make(1, nan)));
  EXPECT_TRUE(WarpCache::refusal(48000, Conform::make(1, 0, WarpTime::Ramp{1.1, 0, 1e300})));
  Conform steps = Conform::make(1, 1);
  steps.pitchSteps = {{inf, 1}};
  EXPECT_TRUE(WarpCache::refusal(48000, steps));
  EXPECT_FALSE(WarpCache::url("/x/a.wav", "/x", 48000, steps));
}

TEST(WarpCache, MissingPreparedAndStale) {
  test::TempDir dir;
  const fs::path folder = dir.path();
  write(folder / "Bass.wav", 100);
  setMilliseconds(folder / "Bass.wav", 1000);
  Track bass = Track::make(Uuid::random(), "Bass", AudioFileRef{"Bass.wav", 48000, 100, 2});
  Song song = Song::make(Uuid::random(), "Song", TempoMap(), TimecodeDomain::defaultDomain(),
                         {TrackNode::track(bass)});
  EXPECT_TRUE(WarpCache::isPrepared(song, folder, 48000));  // identity, no cache folder
  EXPECT_TRUE(WarpCache::stale(song, folder, 48000).empty());

  song.warp = Warp::make(1.1, 0);
  const auto missing = WarpCache::missing(song, folder, 48000);
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_FALSE(WarpCache::isPrepared(song, folder, 48000));
  const fs::path file = *WarpCache::url(folder / "Bass.wav", folder, 48000, missing[0].conform);
  write(file, 1);
  write(WarpCache::folder(folder) / ".DS_Store", 1);
  write(fs::path(file.string() + ".partial"), 1);
  EXPECT_TRUE(WarpCache::isPrepared(song, folder, 48000));
  EXPECT_TRUE(WarpCache::missing(song, folder, 48000).empty());
  EXPECT_EQ(WarpCache::stale(song, folder, 48000).size(), 2u);
  EXPECT_EQ(WarpCache::stale(song, folder, 44100).size(), 3u);

  setMilliseconds(folder / "Bass.wav", 2000);  // touched: a new name
  EXPECT_FALSE(WarpCache::isPrepared(song, folder, 48000));
  EXPECT_EQ(WarpCache::stale(song, folder, 48000).size(), 3u);
}

}  // namespace
}  // namespace tavrin
