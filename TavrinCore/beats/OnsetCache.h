#pragma once

// The per-file cache of onset features, in the song folder's "analysis"
// folder: a binary property list named after the audio file's path inside
// the song folder ("stems/drums.wav" → "analysis/stems__drums.wav.onsets").
// Advisory only: every failure to find, read, decode or write one is silent
// and leads to computing the features again. A cache may arrive inside a
// show someone else made, so what it holds is checked before it is used.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/beats/OnsetFeatures.h"
#include "TavrinCore/platform/FileStamp.h"

namespace tavrin {

struct OnsetCache {
  static constexpr int64_t currentVersion = 3;
  // A cache file larger than this is not read.
  static constexpr uint64_t maxFileBytes = uint64_t{64} << 20;

  int64_t version = currentVersion;
  std::string analysis;  // the signature of the analysis that wrote it
  int64_t fileSize = 0;
  double fileModified = 0;
  std::vector<uint8_t> onset;
  std::vector<uint8_t> low;
  std::vector<uint8_t> energy;
  double seconds = 0;
  std::vector<uint8_t> lowPower;
  std::vector<uint8_t> highPower;
  std::vector<uint8_t> power;

  // "v3 r22050.0 w2048 h256 m40 l120.0 b32 d80.0": changes whenever an
  // analysis constant does, retiring every older cache.
  static const std::string& constants();

  static std::filesystem::path url(const std::filesystem::path& audio,
                                   const std::filesystem::path& songFolder);
  static std::optional<FileStamp> stamp(const std::filesystem::path& file);

  OnsetCache() = default;
  OnsetCache(const BeatAnalysis::Features& features, int64_t size, double modified);
  // The features held, curves read back from their little-endian floats.
  BeatAnalysis::Features features() const;

  // The record in a cache file's bytes; nothing when a key is missing or of
  // another type.
  static std::optional<OnsetCache> decode(std::string_view bytes);
  std::optional<std::string> encode() const;
  // Whether the held features can be trusted at all: a finite, non-negative
  // length, finite curves, and curve lengths that fit that length.
  bool isSound() const;

  static std::optional<BeatAnalysis::Features> load(const std::filesystem::path& audio,
                                                    const std::filesystem::path& songFolder);
  static void save(const BeatAnalysis::Features& features, const std::filesystem::path& audio,
                   const std::filesystem::path& songFolder);
  // From the cache when it is usable, else computed (and then cached). Throws
  // only what reading the audio throws.
  static BeatAnalysis::Features features(const std::filesystem::path& audio,
                                         const std::filesystem::path& songFolder,
                                         const BeatAnalysis::Progress& progress = {});

  bool operator==(const OnsetCache&) const = default;
};

}  // namespace tavrin
