#include "TavrinCore/beats/SongFeatures.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "TavrinCore/beats/BeatSources.h"
#include "TavrinCore/beats/OnsetCache.h"
#include "TavrinCore/beats/Texts.h"

namespace tavrin::BeatAnalysis {

namespace {

namespace T = texts::beats;

bool finitePlacement(const Placement& p) {
  return std::isfinite(p.songStart) && std::isfinite(p.songEnd) && std::isfinite(p.fileStart);
}

// The song length that sizes every curve; a damaged song cannot make the
// analysis allocate without bound.
double clampedLength(double seconds) {
  if (!(seconds > 0)) return 0;
  return std::min(seconds, maxSongSeconds);
}

size_t frameCount(double songSeconds) {
  return static_cast<size_t>(std::ceil(songSeconds * framesPerSecond)) + 1;
}

size_t blockCount(double songSeconds) {
  return static_cast<size_t>(std::ceil(songSeconds * blocksPerSecond)) + 1;
}

// Rounds with halves away from zero, kept inside the int64 range.
int64_t roundedIndex(double x) {
  const double limit = 9.0e18;
  return static_cast<int64_t>(std::round(std::clamp(x, -limit, limit)));
}

void copyCurve(const std::vector<float>& file, std::vector<float>& song, double rate, int64_t lead,
               const Placement& p) {
  const int64_t lo = std::max<int64_t>(roundedIndex(rate * p.songStart), 0);
  const int64_t hi =
      std::min<int64_t>(static_cast<int64_t>(song.size()), roundedIndex(rate * p.songEnd));
  if (lo >= hi) return;
  const int64_t shift = roundedIndex(rate * (p.fileStart - p.songStart));
  const auto fileCount = static_cast<int64_t>(file.size());
  for (int64_t i = std::max<int64_t>(lo - lead, 0); i < hi; ++i) {
    const int64_t j = i + shift;
    if (j < 0 || j >= fileCount) continue;
    float& into = song[static_cast<size_t>(i)];
    const float value = file[static_cast<size_t>(j)];
    into = i >= lo ? value : std::max(into, value);
  }
}

float peakOf(const std::vector<float>& curve) {
  float peak = 0;
  for (const float v : curve) peak = std::max(peak, v);
  return peak;
}

void addScaled(std::vector<float>& sum, const std::vector<float>& curve, float peak) {
  const size_t count = std::min(sum.size(), curve.size());
  for (size_t k = 0; k < count; ++k) sum[k] += curve[k] / peak;
}

}  // namespace

Features place(const Features& file, const std::vector<Placement>& placements, double songSeconds) {
  const double length = clampedLength(songSeconds);
  const size_t frames = frameCount(length);
  Features out;
  out.onset.assign(frames, 0.0f);
  out.low.assign(frames, 0.0f);
  out.energy.assign(blockCount(length), 0.0f);
  const bool powers = file.hasPowers();
  if (powers) {
    out.lowPower.assign(frames, 0.0f);
    out.highPower.assign(frames, 0.0f);
    out.power.assign(frames, 0.0f);
  }
  for (const Placement& p : placements) {
    if (!finitePlacement(p) || !(p.songStart < p.songEnd)) continue;
    copyCurve(file.onset, out.onset, framesPerSecond, 4, p);
    copyCurve(file.low, out.low, framesPerSecond, 4, p);
    copyCurve(file.energy, out.energy, blocksPerSecond, 0, p);
    if (powers) {
      copyCurve(file.lowPower, out.lowPower, framesPerSecond, 4, p);
      copyCurve(file.highPower, out.highPower, framesPerSecond, 4, p);
      copyCurve(file.power, out.power, framesPerSecond, 4, p);
    }
  }
  out.seconds = length;
  return out;
}

Features trackFeatures(const Track& track, const std::map<std::string, Features>& files,
                       double songSeconds) {
  // Placements grouped by file, each group in placement order.
  std::vector<std::string> order;
  std::map<std::string, std::vector<Placement>> groups;
  for (const auto& bp : track.beatPlacements()) {
    if (!finitePlacement(bp.placement)) continue;
    if (!groups.count(bp.file.path)) order.push_back(bp.file.path);
    groups[bp.file.path].push_back(bp.placement);
  }
  std::optional<Features> sum;
  for (const auto& path : order) {
    const auto it = files.find(path);
    if (it == files.end()) continue;
    Features placed = place(it->second, groups[path], songSeconds);
    if (!sum) {
      sum = std::move(placed);
      continue;
    }
    auto add = [](std::vector<float>& into, const std::vector<float>& from) {
      const size_t count = std::min(into.size(), from.size());
      for (size_t k = 0; k < count; ++k) into[k] += from[k];
    };
    add(sum->onset, placed.onset);
    add(sum->low, placed.low);
    add(sum->energy, placed.energy);
    if (sum->hasPowers() && placed.hasPowers()) {
      add(sum->lowPower, placed.lowPower);
      add(sum->highPower, placed.highPower);
      add(sum->power, placed.power);
    }
  }
  if (!sum) return Features::empty();
  sum->seconds = clampedLength(songSeconds);
  return std::move(*sum);
}

Features combine(const std::vector<Features>& tracks) {
  if (tracks.empty()) return Features::empty();
  if (tracks.size() == 1) return tracks.front();
  size_t frames = 0, blocks = 0;
  bool allPowers = true;
  double seconds = 0;
  for (const auto& t : tracks) {
    frames = std::max(frames, t.onset.size());
    blocks = std::max(blocks, t.energy.size());
    allPowers = allPowers && t.hasPowers();
    seconds = std::max(seconds, t.seconds);
  }
  Features sum;
  sum.onset.assign(frames, 0.0f);
  sum.low.assign(frames, 0.0f);
  sum.energy.assign(blocks, 0.0f);
  if (allPowers) {
    sum.lowPower.assign(frames, 0.0f);
    sum.highPower.assign(frames, 0.0f);
    sum.power.assign(frames, 0.0f);
  }
  for (const auto& t : tracks) {
    const float onsetPeak = peakOf(t.onset);
    if (onsetPeak > 0) {
      addScaled(sum.onset, t.onset, onsetPeak);
      // The low curve shares the full curve's scale, so the two stay comparable.
      addScaled(sum.low, t.low, onsetPeak);
    }
    const float energyPeak = peakOf(t.energy);
    if (energyPeak > 0) addScaled(sum.energy, t.energy, energyPeak);
    if (allPowers) {
      const float powerPeak = peakOf(t.power);
      if (powerPeak > 0) {
        addScaled(sum.lowPower, t.lowPower, powerPeak);
        addScaled(sum.highPower, t.highPower, powerPeak);
        addScaled(sum.power, t.power, powerPeak);
      }
    }
  }
  sum.seconds = seconds;
  return sum;
}

Features songFeatures(const Song& song, const std::filesystem::path& folder,
                      const std::vector<Uuid>& ids, const Progress& progress) {
  const std::vector<Track> sources = sourceTracks(song, ids);
  if (sources.empty()) throw ReadError(T::kNoAudio);

  double length = 0;
  std::set<std::string> paths;  // ordered by code points
  std::map<std::string, AudioFileRef> refs;
  for (const auto& track : sources) {
    for (const auto& bp : track.beatPlacements()) {
      if (!finitePlacement(bp.placement)) continue;
      length = std::max(length, bp.placement.songEnd);
      paths.insert(bp.file.path);
      refs.emplace(bp.file.path, bp.file);
    }
  }
  length = clampedLength(length);

  std::map<std::string, Features> files;
  const auto count = static_cast<double>(paths.size());
  double index = 0;
  for (const auto& path : paths) {
    const AudioFileRef& ref = refs.at(path);
    // Only files inside the song folder are read: a shared song must not
    // reach anywhere else on the machine.
    const auto url = ref.url(folder);
    if (!url)
      throw ReadError(fmt::format(fmt::runtime(T::kCannotRead),
                                  std::filesystem::path(path).filename().string()));
    if (auto cached = OnsetCache::load(*url, folder)) {
      files.emplace(path, std::move(*cached));
      if (progress) progress((index + 1) / count);
    } else {
      const Progress reading =
          progress ? Progress([&](double p) { progress((0.5 * p + index) / count); }) : Progress();
      const Progress computing =
          progress ? Progress([&](double p) { progress((0.5 + 0.5 * p + index) / count); })
                   : Progress();
      Features f = features(readMono(*url, reading), computing);
      OnsetCache::save(f, *url, folder);
      files.emplace(path, std::move(f));
    }
    index += 1;
  }

  std::vector<Features> tracks;
  tracks.reserve(sources.size());
  for (const auto& track : sources) tracks.push_back(trackFeatures(track, files, length));
  if (progress) progress(1.0);
  return combine(tracks);
}

}  // namespace tavrin::BeatAnalysis
