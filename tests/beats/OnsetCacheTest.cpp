// The per-file onset cache: where it lies, what it holds, when it counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include "TavrinCore/beats/OnsetCache.h"
#include "TavrinCore/platform/AtomicFile.h"
#include "TavrinCore/platform/PropertyList.h"
#include "beats/GeneratedMusic.h"
#include "support/TempDir.h"

using namespace tavrin;
namespace BA = tavrin::BeatAnalysis;

namespace {

// A short stem with a click every half second.
void writeStem(const std::filesystem::path& file, double seconds = 3) {
  test::BandLoop loop;
  loop.map = test::steadyMap(120);
  loop.seconds = seconds;
  loop.pad = false;
  ASSERT_TRUE(loop.write(file));
}

std::vector<double> analyse(const std::filesystem::path& audio, const std::filesystem::path& folder,
                            BA::Features* out = nullptr) {
  std::vector<double> reports;
  auto f = OnsetCache::features(audio, folder, [&](double p) { reports.push_back(p); });
  if (out) *out = std::move(f);
  return reports;
}

std::optional<plist::Dictionary> readCache(const std::string& bytes) {
  const auto root = plist::readBinary(bytes, OnsetCache::maxFileBytes);
  if (!root || !root->dictionary()) return std::nullopt;
  return *root->dictionary();
}

void rewriteCache(const std::filesystem::path& file,
                  const std::function<void(plist::Dictionary&)>& change) {
  auto d = readCache(readWholeFile(file));
  ASSERT_TRUE(d);
  change(*d);
  writeFileAtomically(file, plist::writeBinary(plist::Value{*d}));
}

}  // namespace

TEST(OnsetCache, LocationFollowsThePathInsideTheSongFolder) {
  struct Case {
    const char* audio;
    const char* folder;
    const char* cache;
  };
  const Case cases[] = {
      {"/x/song/stems/kick.wav", "/x/song", "/x/song/analysis/stems__kick.wav.onsets"},
      {"/x/song/bass.wav", "/x/song", "/x/song/analysis/bass.wav.onsets"},
      {"/x/song/a/b/c.aif", "/x/song/", "/x/song/analysis/a__b__c.aif.onsets"},
      {"/x/ab/c.wav", "/x/a", "/x/a/analysis/c.wav.onsets"},
      {"/elsewhere/drums.wav", "/x/song", "/x/song/analysis/drums.wav.onsets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.audio);
    EXPECT_EQ(OnsetCache::url(c.audio, c.folder).lexically_normal(),
              std::filesystem::path(c.cache).lexically_normal());
  }
  EXPECT_EQ(OnsetCache::constants(), "v3 r22050.0 w2048 h256 m40 l120.0 b32 d80.0");
}

TEST(OnsetCache, SecondAnalysisReadsTheCache) {
  test::TempDir song;
  const auto stem = song / "stems/drums.wav";
  writeStem(stem);
  BA::Features first;
  const auto reports = analyse(stem, song.path(), &first);
  EXPECT_GT(reports.size(), 2u);
  const auto cacheFile = song / "analysis/stems__drums.wav.onsets";
  const std::string bytes = readWholeFile(cacheFile);
  EXPECT_EQ(bytes.substr(0, 8), "bplist00");
  const auto d = readCache(bytes);
  ASSERT_TRUE(d);
  std::string keys;
  for (const auto& [key, value] : *d) keys += key + ",";
  EXPECT_EQ(keys,
            "analysis,energy,fileModified,fileSize,highPower,low,lowPower,onset,power,seconds,"
            "version,");
  EXPECT_EQ(d->size(), 11u);
  EXPECT_EQ(std::get<std::string>(d->at("analysis").value), OnsetCache::constants());
  EXPECT_EQ(std::get<uint64_t>(d->at("version").value), 3u);
  EXPECT_EQ(std::get<uint64_t>(d->at("fileSize").value), std::filesystem::file_size(stem));

  BA::Features second;
  EXPECT_EQ(analyse(stem, song.path(), &second), std::vector<double>{1.0});
  EXPECT_EQ(second, first);
  EXPECT_EQ(OnsetCache(first, 1, 2.5).features(), first);
}

TEST(OnsetCache, ChangesToAudioOrCacheMeanRecomputing) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& stem, const std::filesystem::path& cache)>
        change;
  };
  using P = const std::filesystem::path&;
  const Case cases[] = {
      {"touched audio",
       [](P stem, P) {
         std::filesystem::last_write_time(
             stem, std::filesystem::last_write_time(stem) + std::chrono::seconds(5));
       }},
      {"resized audio", [](P stem, P) { writeStem(stem, 3.5); }},
      {"another signature",
       [](P, P cache) {
         rewriteCache(cache, [](auto& d) {
           d["analysis"] = plist::Value{std::string("v3 r22050.0 w2048 h512")};
         });
       }},
      {"another version",
       [](P, P cache) {
         rewriteCache(cache, [](auto& d) { d["version"] = plist::Value{uint64_t{2}}; });
       }},
      {"missing key",
       [](P, P cache) { rewriteCache(cache, [](auto& d) { d.erase("lowPower"); }); }},
      {"curve as text",
       [](P, P cache) {
         rewriteCache(cache, [](auto& d) { d["onset"] = plist::Value{std::string("1 2 3")}; });
       }},
      {"negative seconds",
       [](P, P cache) { rewriteCache(cache, [](auto& d) { d["seconds"] = plist::Value{-1.0}; }); }},
      {"seconds not finite",
       [](P, P cache) {
         rewriteCache(cache, [](auto& d) {
           d["seconds"] = plist::Value{std::numeric_limits<double>::infinity()};
         });
       }},
      {"curve not finite",
       [](P, P cache) {
         rewriteCache(cache, [](auto& d) {
           auto& data = std::get<plist::Data>(d["low"].value).bytes;
           const float nan = std::numeric_limits<float>::quiet_NaN();
           std::memcpy(data.data(), &nan, 4);
         });
       }},
      {"curves too short",
       [](P, P cache) {
         rewriteCache(cache,
                      [](auto& d) { std::get<plist::Data>(d["energy"].value).bytes.resize(8); });
       }},
      {"not a property list", [](P, P cache) { writeFileAtomically(cache, "hello"); }},
      {"oversized",
       [](P, P cache) {
         std::ofstream out(cache, std::ios::app | std::ios::binary);
         const std::string chunk(1 << 20, '\0');
         for (int i = 0; i < 65; ++i) out << chunk;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir song;
    const auto stem = song / "stems/drums.wav";
    writeStem(stem);
    analyse(stem, song.path());
    const auto cache = song / "analysis/stems__drums.wav.onsets";
    ASSERT_TRUE(OnsetCache::load(stem, song.path()));
    c.change(stem, cache);
    EXPECT_FALSE(OnsetCache::load(stem, song.path()));
    EXPECT_GT(analyse(stem, song.path()).size(), 1u);  // computed again ...
    EXPECT_TRUE(OnsetCache::load(stem, song.path()));  // ... and cached again
  }
}

TEST(OnsetCache, VanishedAudioHasNoCache) {
  test::TempDir song;
  const auto stem = song / "gone.wav";
  EXPECT_FALSE(OnsetCache::stamp(stem));
  OnsetCache::save(BA::Features::empty(), stem, song.path());
  EXPECT_FALSE(std::filesystem::exists(song / "analysis"));
  EXPECT_FALSE(OnsetCache::load(stem, song.path()));
}
