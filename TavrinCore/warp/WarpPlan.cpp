#include "TavrinCore/warp/WarpPlan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>

#include "TavrinCore/chords/ChordNaming.h"
#include "TavrinCore/chords/ChordTranspose.h"
#include "TavrinCore/song/SongLength.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/warp/SongWarp.h"

namespace tavrin {

namespace {

// Every track of the tree in order, without copying any: the plan reads
// thousands of regions and a flattened copy would cost more than the plan.
void collectTracks(const std::vector<TrackNode>& nodes, std::vector<const Track*>& out) {
  for (const TrackNode& node : nodes) {
    if (const Track* track = node.asTrack())
      out.push_back(track);
    else if (const TrackGroup* group = node.asGroup())
      collectTracks(group->children, out);
  }
}

using Conform = WarpPlan::Conform;
using Source = WarpPlan::Source;

// Regions sorted by start (stable) and cut into blocks of regions that
// overlap or touch. Each block lists region indices in start order.
std::vector<std::vector<size_t>> blocksOf(const std::vector<AudioRegion>& regions) {
  std::vector<size_t> order(regions.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return regions[a].startSeconds < regions[b].startSeconds;
  });
  std::vector<std::vector<size_t>> blocks;
  double largestEnd = -std::numeric_limits<double>::infinity();
  for (const size_t i : order) {
    if (blocks.empty() || regions[i].startSeconds > largestEnd + 1e-9) blocks.emplace_back();
    blocks.back().push_back(i);
    largestEnd = std::max(largestEnd, regions[i].endSeconds);
  }
  return blocks;
}

// The shortest text that reads back as the same double, always with a
// decimal point or an exponent (1.0, 0.5, 1e-07), so every double has one
// text and different doubles different texts.
void appendNumber(std::string& out, double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  out += text;
  if (text.find_first_of(".eEn") == std::string_view::npos) out += ".0";
}

bool overlaps(const WarpTime::Ramp& ramp, double from, double to) {
  return to > ramp.start && from < ramp.end;
}

}  // namespace

const Conform& Conform::identity() {
  static const Conform c;
  return c;
}

Conform Conform::make(double ratio, double semitones, std::optional<WarpTime::Ramp> ramp) {
  Conform c;
  c.ratio = ratio;
  c.semitones = semitones;
  if (ramp) c.ramps.push_back(*ramp);
  return c;
}

std::string Source::keyOf(const std::string& path, const Conform& c) {
  std::string key = path;
  key.reserve(path.size() + 32 + 40 * (c.ramps.size() + c.pitchSteps.size()));
  key += "\x1fr";
  appendNumber(key, c.ratio);
  key += 's';
  appendNumber(key, c.semitones);
  for (const WarpTime::Ramp& r : c.ramps) {
    key += 'x';
    appendNumber(key, r.toRatio);
    key += '@';
    appendNumber(key, r.start);
    key += '-';
    appendNumber(key, r.end);
  }
  for (const WarpPlan::PitchStep& p : c.pitchSteps) {
    key += 'k';
    appendNumber(key, p.semitones);
    key += '@';
    appendNumber(key, p.at);
  }
  return key;
}

Source Source::make(std::string path, Conform conform) {
  Source s;
  s.key = keyOf(path, conform);
  s.path = std::move(path);
  s.conform = std::move(conform);
  return s;
}

WarpPlan WarpPlan::make(const Song& song) {
  const Warp& w = song.warp ? *song.warp : Warp::identity();
  const WarpTime t = song.playedTime();
  WarpPlan plan;
  plan.ratio = w.tempoRatio;
  plan.time = t;
  plan.semitones = w.semitones + w.keyOffset();
  plan.pitch = w.pitchSemitones();

  std::vector<PitchStep> keySteps;
  keySteps.reserve(w.keySteps.size());
  for (const KeyStep& k : w.keySteps) {
    const double recorded = song.tempoMap.seconds(std::max<int64_t>(k.tick, 0));
    keySteps.push_back({t.played(recorded), static_cast<double>(k.semitones)});
  }
  auto stepsAround = [&](double semitones) {
    std::vector<PitchStep> steps = keySteps;
    for (PitchStep& s : steps) s.semitones += semitones;
    return steps;
  };

  std::vector<const Track*> playable;
  collectTracks(song.tracks, playable);
  std::erase_if(playable, [](const Track* track) { return !track->hasFile(); });

  for (const Track* track : playable) {
    const bool follows = track->followsTempo(), transposes = track->transposes();
    const double own = track->warp ? track->warp->offsetPitch() : 0.0;
    Conform c;
    c.ratio = follows ? w.tempoRatio : 1.0;
    c.semitones = (transposes ? plan.pitch : 0.0) + own;
    if (follows) c.ramps = t.ramps;
    if (transposes) c.pitchSteps = stepsAround(c.semitones);
    plan.tracks[track->id] = std::move(c);
  }

  for (const Track* track : playable) {
    const bool follows = track->followsTempo(), transposes = track->transposes();
    const double own = track->warp ? track->warp->offsetPitch() : 0.0;
    for (const AudioRegion& region : track->regions) {
      const double s = region.startSeconds, e = region.endSeconds, f = region.fileOffsetSeconds;
      const double len = e - s, shift = s - f;
      bool crosses = false;
      if (!t.ramps.empty() && std::fabs(shift) > 1e-6) {
        crosses = std::any_of(t.ramps.begin(), t.ramps.end(),
                              [&](const WarpTime::Ramp& r) { return overlaps(r, f, f + len); });
        crosses = crosses || t.zone(f, f + len) != t.zone(s, e);
      }
      if (region.warp && !region.warp->isDefault()) {
        const bool both = region.transposes() && transposes;
        Conform c;
        if (region.followsTempo() && follows) {
          c.ratio = w.tempoRatio;
          c.ramps = t.shifted(shift).ramps;
        }
        c.semitones = region.warp->offsetPitch() + (both ? plan.pitch : 0.0) + own;
        if (both) c.pitchSteps = stepsAround(c.semitones);
        plan.regionConforms[region.id] = std::move(c);
      } else if (crosses && follows) {
        auto it = plan.tracks.find(track->id);
        if (it == plan.tracks.end()) continue;
        Conform c = it->second;
        c.ramps = t.shifted(shift).ramps;
        plan.regionConforms[region.id] = std::move(c);
      }
    }
  }
  return plan;
}

bool WarpPlan::isIdentity() const {
  if (ratio != 1.0 || !time.isIdentity() || semitones != 0) return false;
  auto identity = [](const auto& entry) { return entry.second.isIdentity(); };
  return std::all_of(tracks.begin(), tracks.end(), identity) &&
         std::all_of(regionConforms.begin(), regionConforms.end(), identity);
}

const Conform& WarpPlan::conform(const Track& track) const {
  auto it = tracks.find(track.id);
  return it == tracks.end() ? Conform::identity() : it->second;
}

const Conform& WarpPlan::conform(const AudioRegion& region, const Track& track) const {
  if (auto it = regionConforms.find(region.id); it != regionConforms.end()) return it->second;
  return conform(track);
}

std::vector<WarpRender> WarpPlan::renders(const Song& song) const {
  std::vector<WarpRender> out;
  auto add = [&](const std::string& path, const Conform& c) {
    if (path.empty() || c.isIdentity()) return;
    WarpRender r{path, c};
    if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(std::move(r));
  };
  std::vector<const Track*> all;
  collectTracks(song.tracks, all);
  for (const Track* each : all) {
    const Track& track = *each;
    if (!track.hasFile()) continue;
    if (!track.regions.empty()) {
      for (const AudioRegion& region : track.regions) {
        if (region.isMuted) continue;
        add(region.file ? region.file->path : track.audio.path, conform(region, track));
      }
    } else if (!track.isCleared) {
      add(track.audio.path, conform(track));
    }
  }
  return out;
}

WarpPlan::Layout WarpPlan::layout(const Track& track) const {
  Layout out;
  const Conform& trackConform = conform(track);
  out.own = Source::make(track.audio.path, trackConform);
  // Per region: the index of its source key in `keys` (0: the own key), its
  // conform and ratio, without copying either per region.
  std::vector<std::string> keys{out.own.key};
  std::vector<size_t> keyOf;
  std::vector<const Conform*> conforms;
  std::vector<double> ratios;
  keyOf.reserve(track.regions.size());
  conforms.reserve(track.regions.size());
  ratios.reserve(track.regions.size());
  for (const AudioRegion& region : track.regions) {
    const auto it = regionConforms.find(region.id);
    const bool hasOwnConform = it != regionConforms.end();
    const Conform& c = hasOwnConform ? it->second : trackConform;
    conforms.push_back(&c);
    ratios.push_back(c.ratio);
    // Most regions read the track's own file under the track's conform: their
    // key is the own key, without printing it again.
    if (!hasOwnConform && (!region.file || region.file->path == track.audio.path)) {
      keyOf.push_back(0);
      continue;
    }
    Source source = Source::make(region.file ? region.file->path : track.audio.path, c);
    if (source.key == out.own.key) {
      keyOf.push_back(0);
      continue;
    }
    auto at = std::find(keys.begin(), keys.end(), source.key);
    keyOf.push_back(static_cast<size_t>(at - keys.begin()));
    if (at == keys.end()) {
      keys.push_back(source.key);
      out.extras.push_back(std::move(source));
    }
  }
  out.regions = time.ramps.empty() ? regions(track.regions, ratio, ratios, false)
                                   : rampedRegions(track.regions, time, conforms);
  for (size_t i = 0; i < out.regions.size(); ++i) {
    if (keyOf[i] == 0)
      out.regions[i].file.reset();
    else
      out.regions[i].file = AudioFileRef{keys[keyOf[i]], 0, 0, 0};
  }
  return out;
}

std::vector<AudioRegion> WarpPlan::regions(const std::vector<AudioRegion>& input, double songRatio,
                                           const std::vector<double>& materialRatios,
                                           bool liveFiles) {
  if (songRatio == 1.0 &&
      std::all_of(materialRatios.begin(), materialRatios.end(), [](double m) { return m == 1.0; }))
    return input;
  std::vector<double> newStart(input.size(), 0.0);
  for (const std::vector<size_t>& block : blocksOf(input)) {
    const bool uniform = std::all_of(block.begin(), block.end(),
                                     [&](size_t i) { return materialRatios[i] == songRatio; });
    for (size_t k = 0; k < block.size(); ++k) {
      const size_t i = block[k];
      if (uniform || k == 0) {
        newStart[i] = input[i].startSeconds / songRatio;
      } else {
        const size_t p = block[k - 1];
        newStart[i] =
            newStart[p] + (input[i].startSeconds - input[p].startSeconds) / materialRatios[p];
      }
    }
  }
  std::vector<AudioRegion> out = input;
  for (size_t i = 0; i < out.size(); ++i) {
    const double m = materialRatios[i];
    AudioRegion& r = out[i];
    const double len = input[i].endSeconds - input[i].startSeconds;
    r.startSeconds = newStart[i];
    r.endSeconds = newStart[i] + len / m;
    r.fadeInSeconds /= m;
    r.fadeOutSeconds /= m;
    r.crossfadeSeconds /= m;
    if (!liveFiles) r.fileOffsetSeconds /= m;
  }
  return out;
}

std::vector<AudioRegion> WarpPlan::regions(const std::vector<AudioRegion>& input, double songRatio,
                                           double materialRatio, bool liveFiles) {
  return regions(input, songRatio, std::vector<double>(input.size(), materialRatio), liveFiles);
}

std::vector<AudioRegion> WarpPlan::regions(const std::vector<AudioRegion>& input,
                                           const WarpTime& time,
                                           const std::vector<Conform>& conforms) {
  std::vector<const Conform*> pointers;
  pointers.reserve(conforms.size());
  for (const Conform& c : conforms) pointers.push_back(&c);
  return rampedRegions(input, time, pointers);
}

std::vector<AudioRegion> WarpPlan::rampedRegions(const std::vector<AudioRegion>& input,
                                                 const WarpTime& time,
                                                 const std::vector<const Conform*>& conforms) {
  // Regions of a track mostly share one conform: one warp time per distinct
  // run of conforms, not one per region.
  std::vector<WarpTime> times;
  std::vector<size_t> which(conforms.size(), 0);
  for (size_t i = 0; i < conforms.size(); ++i) {
    if (i == 0 || !(*conforms[i] == *conforms[i - 1])) times.push_back(conforms[i]->time());
    which[i] = times.size() - 1;
  }
  auto materialOf = [&](size_t i) -> const WarpTime& { return times[which[i]]; };
  std::vector<double> newStart(input.size(), 0.0);
  for (const std::vector<size_t>& block : blocksOf(input)) {
    const bool uniform =
        std::all_of(block.begin(), block.end(), [&](size_t i) { return conforms[i]->follows(); });
    for (size_t k = 0; k < block.size(); ++k) {
      const size_t i = block[k];
      if (uniform || k == 0) {
        newStart[i] = time.played(input[i].startSeconds);
      } else {
        const size_t p = block[k - 1];
        const double fp = input[p].fileOffsetSeconds;
        newStart[i] = newStart[p] +
                      materialOf(p).played(fp + input[i].startSeconds - input[p].startSeconds) -
                      materialOf(p).played(fp);
      }
    }
  }
  std::vector<AudioRegion> out = input;
  for (size_t i = 0; i < out.size(); ++i) {
    const WarpTime& pc = materialOf(i);
    const AudioRegion& in = input[i];
    AudioRegion& r = out[i];
    const double f = in.fileOffsetSeconds, len = in.endSeconds - in.startSeconds;
    const double at = pc.played(f);
    r.startSeconds = newStart[i];
    r.endSeconds = newStart[i] + pc.played(f + len) - at;
    r.fileOffsetSeconds = at;
    r.fadeInSeconds = pc.played(f + in.fadeInSeconds) - at;
    r.fadeOutSeconds = pc.played(f + len) - pc.played(f + len - in.fadeOutSeconds);
    r.crossfadeSeconds = pc.played(f + in.crossfadeSeconds) - at;
  }
  return out;
}

SongFades WarpPlan::playedFades(const SongFades& fades, double end) const {
  if (ratio == 1.0 && time.ramps.empty()) return fades;
  SongFades out = fades;
  if (time.ramps.empty()) {
    out.inSeconds = fades.inSeconds / ratio;
    out.outSeconds = fades.outSeconds / ratio;
  } else {
    out.inSeconds = time.played(fades.inSeconds);
    out.outSeconds = time.played(end) - time.played(std::max(end - fades.outSeconds, 0.0));
  }
  return out;
}

namespace {

void moveRegions(std::vector<TrackNode>& nodes, const WarpPlan& plan) {
  for (TrackNode& node : nodes) {
    if (TrackGroup* group = node.asGroup()) {
      moveRegions(group->children, plan);
    } else if (Track* track = node.asTrack(); track && !track->regions.empty()) {
      track->setRegions(plan.layout(*track).regions);
    }
  }
}

void transposeLane(TextLane& lane, int semitones, const std::optional<SongKey>& key,
                   const std::optional<SongKey>& played) {
  bool flats = false;
  if (played) {
    flats = played->flats();
  } else {
    std::vector<std::string> texts;
    texts.reserve(lane.regions.size());
    for (const auto& r : lane.regions) texts.push_back(r.text);
    flats = ChordNaming::preferredAccidentals(texts).value_or(false);
  }
  lane.editRegions([&](std::vector<TextRegion>& regions) {
    for (TextRegion& r : regions) r.text = ChordTranspose::transpose(r.text, semitones, flats, key);
  });
}

}  // namespace

Song WarpPlan::played(const Song& song) const {
  if (isIdentity()) return song;
  Song out = song;
  out.tempoMap = song.tempoMap.played(time);
  out.fades = playedFades(song.fades, SongLength::listedSeconds(song));
  moveRegions(out.tracks, *this);
  if (semitones != 0) {
    // Chord charts show the key in force at the end of the song.
    const int shift = static_cast<int>(std::clamp<int64_t>(semitones, -1000, 1000));
    const std::optional<SongKey> key = SongWarp::keyOrGuess(song);
    const std::optional<SongKey> playedKey =
        key ? std::optional<SongKey>(key->transposed(shift)) : std::nullopt;
    transposeLane(out.chords, shift, key, playedKey);
    if (out.secondaryChords) transposeLane(*out.secondaryChords, shift, key, playedKey);
    if (key && out.key) out.key = playedKey->text();
  }
  return out;
}

}  // namespace tavrin
