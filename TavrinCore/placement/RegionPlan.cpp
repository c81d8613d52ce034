#include "TavrinCore/placement/RegionPlan.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/placement/FadeCurve.h"
#include "TavrinCore/song/Track.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace {

int64_t frames(double seconds, double sampleRate) {
  return timemath::roundedInt64(seconds * sampleRate);
}

float linearGain(double gainDb) {
  return static_cast<float>(std::pow(10.0, gainDb / 20.0));
}

// Which source a region plays: 0 for the track's own file, n for the n-th
// extra file, absent when its file is neither.
std::optional<int64_t> sourceOf(const AudioRegion& r, const std::vector<std::string>& extraFiles,
                                const std::optional<std::string>& ownPath) {
  if (!r.file) return 0;
  if (ownPath && *ownPath == r.file->path) return 0;
  for (size_t i = 0; i < extraFiles.size(); ++i)
    if (extraFiles[i] == r.file->path) return static_cast<int64_t>(i) + 1;
  return std::nullopt;
}

}  // namespace

std::vector<AudioRegion> RegionPlan::settled(std::vector<AudioRegion> regions) {
  return AudioRegion::settled(std::move(regions));
}

std::vector<AudioRegion> RegionPlan::normalized(std::vector<AudioRegion> regions) {
  std::vector<AudioRegion> settledList = settled(std::move(regions));
  std::stable_sort(
      settledList.begin(), settledList.end(),
      [](const AudioRegion& a, const AudioRegion& b) { return a.startSeconds < b.startSeconds; });
  std::vector<AudioRegion> result;
  for (AudioRegion r : settledList) {
    if (!result.empty() && r.startSeconds < result.back().endSeconds) {
      const AudioRegion& l = result.back();
      const bool crossfadesIn =
          r.crossfadeSeconds > 0 && l.startSeconds < r.startSeconds && l.endSeconds < r.endSeconds;
      if (!crossfadesIn) {
        // The earlier region wins; the later one keeps its sync with its file.
        r.fileOffsetSeconds += l.endSeconds - r.startSeconds;
        r.startSeconds = l.endSeconds;
      }
    }
    if (r.fadeInSeconds < 0) r.fadeInSeconds = 0;
    if (r.fadeOutSeconds < 0) r.fadeOutSeconds = 0;
    if (r.startSeconds < r.endSeconds) result.push_back(std::move(r));
  }
  return result;
}

const AudioRegion* RegionPlan::crossfadePartner(const std::vector<AudioRegion>& list, size_t i) {
  if (i < 1 || i >= list.size()) return nullptr;
  const AudioRegion& r = list[i];
  const AudioRegion& p = list[i - 1];
  if (!(r.crossfadeSeconds > 0)) return nullptr;
  if (p.startSeconds < r.startSeconds && r.startSeconds < p.endSeconds &&
      p.endSeconds <= r.endSeconds + 1e-9)
    return &p;
  return nullptr;
}

CrossfadeRoles RegionPlan::crossfadeRoles(const std::vector<AudioRegion>& list, size_t i) {
  CrossfadeRoles roles;
  if (i >= list.size()) return roles;
  const AudioRegion& r = list[i];
  if (const AudioRegion* p = crossfadePartner(list, i)) {
    roles.incoming =
        CrossfadeRoles::Side{!r.isMuted && !p->isMuted, r.crossfadeSeconds, r.crossfadeShape};
  }
  if (i + 1 < list.size() && crossfadePartner(list, i + 1)) {
    const AudioRegion& next = list[i + 1];
    roles.outgoing = CrossfadeRoles::Side{!r.isMuted && !next.isMuted, next.crossfadeSeconds,
                                          next.crossfadeShape};
  }
  return roles;
}

std::vector<AudioPlacement> RegionPlan::placements(const std::vector<AudioRegion>& regions,
                                                   double sampleRate, int64_t fileFrames,
                                                   const std::vector<std::string>& extraFiles,
                                                   const std::optional<std::string>& ownPath,
                                                   bool cleared) {
  if (regions.empty()) {
    if (cleared) return {AudioPlacement::empty()};
    return {AudioPlacement{0, fileFrames, 0, 0, std::nullopt}};
  }
  const auto list = normalized(regions);
  std::vector<AudioPlacement> result;
  for (size_t i = 0; i < list.size(); ++i) {
    const AudioRegion& r = list[i];
    if (r.isMuted) continue;
    const int64_t s = frames(r.startSeconds, sampleRate);
    const int64_t e = frames(r.endSeconds, sampleRate);
    if (s >= e) continue;
    const auto source = sourceOf(r, extraFiles, ownPath);
    if (!source) continue;
    const int64_t fileStart = frames(r.fileOffsetSeconds, sampleRate);
    const CrossfadeRoles roles = crossfadeRoles(list, i);

    std::optional<CrossfadeSpan> span;
    if (roles.incoming && roles.incoming->audible && crossfadePartner(list, i)) {
      const AudioRegion& p = list[i - 1];
      if (const auto sourceA = sourceOf(p, extraFiles, ownPath)) {
        const int64_t x = frames(r.startSeconds + r.crossfadeSeconds, sampleRate);
        if (x > s) {
          span = CrossfadeSpan{
              s,
              x,
              frames(p.fileOffsetSeconds + (r.startSeconds - p.startSeconds), sampleRate),
              *sourceA,
              linearGain(p.gainDb),
              linearGain(r.gainDb),
              r.crossfadeKind,
              r.crossfadeShape};
        }
      }
    }
    int64_t end = e;
    if (roles.outgoing && roles.outgoing->audible && sourceOf(list[i + 1], extraFiles, ownPath)) {
      // The outgoing region stops where the incoming one starts; the incoming
      // placement's span plays the rest of it.
      end = std::min(e, frames(list[i + 1].startSeconds, sampleRate));
    }
    if (s < end) result.push_back({s, end, fileStart, *source, span});
  }
  if (result.empty()) result.push_back(AudioPlacement::empty());
  return result;
}

std::vector<AudioFileRef> RegionPlan::extraFiles(const Track& track) {
  std::vector<AudioFileRef> files;
  for (const auto& r : track.regions) {
    if (!r.file || r.file->path == track.audio.path) continue;
    const bool known = std::any_of(files.begin(), files.end(),
                                   [&](const AudioFileRef& f) { return f.path == r.file->path; });
    if (!known) files.push_back(*r.file);
  }
  return files;
}

std::vector<AudioPlacement> RegionPlan::placements(const Track& track, double sampleRate,
                                                   int64_t fileFrames) {
  std::vector<std::string> paths;
  for (const auto& f : extraFiles(track)) paths.push_back(f.path);
  return placements(track.regions, sampleRate, fileFrames, paths, track.audio.path,
                    track.isCleared);
}

std::vector<AudioPlacement> RegionPlan::spliced(const std::vector<AudioPlacement>& oldPlan,
                                                const std::vector<AudioPlacement>& newPlan,
                                                int64_t at, int64_t fadeFrames) {
  std::vector<AudioPlacement> result;
  for (const auto& p : oldPlan) {
    if (!(p.songStart < at && p.songStart < p.songEnd)) continue;
    AudioPlacement kept = p;
    kept.songEnd = std::min(at, p.songEnd);
    if (kept.crossfade && !(kept.crossfade->start < kept.songEnd)) kept.crossfade.reset();
    result.push_back(kept);
  }
  const AudioPlacement* covering = nullptr;
  for (const auto& c : oldPlan) {
    if (c.songStart < at && at < c.songEnd) {
      covering = &c;
      break;
    }
  }
  for (const auto& q : newPlan) {
    if (!(at < q.songEnd && q.songStart < q.songEnd)) continue;
    AudioPlacement n = q;
    if (n.songStart < at) {
      n.fileStart += at - n.songStart;
      n.songStart = at;
      if (n.crossfade && !(at < n.crossfade->end)) n.crossfade.reset();
    }
    if (n.songStart == at && !n.crossfade && covering && covering->source != n.source &&
        fadeFrames >= 1) {
      n.crossfade = CrossfadeSpan{at,
                                  std::min(at + fadeFrames, n.songEnd),
                                  covering->fileStart + (at - covering->songStart),
                                  covering->source,
                                  1.0f,
                                  1.0f,
                                  CrossfadeKind::equalGain,
                                  0.0};
    }
    result.push_back(n);
  }
  if (result.empty()) result.push_back(AudioPlacement::empty());
  return result;
}

int64_t RegionPlan::materialEnd(const std::vector<AudioPlacement>& placements,
                                const std::vector<int64_t>& lengths) {
  int64_t best = 0;
  bool any = false;
  for (const auto& p : placements) {
    const int64_t length =
        p.source >= 0 && static_cast<size_t>(p.source) < lengths.size() ? lengths[p.source] : 0;
    const int64_t left = std::max<int64_t>(timemath::saturatingSub(length, p.fileStart), 0);
    const int64_t end = std::min(timemath::saturatingAdd(p.songStart, left), p.songEnd);
    best = any ? std::max(best, end) : end;
    any = true;
  }
  return best;
}

int64_t RegionPlan::materialEnd(const std::vector<AudioPlacement>& placements, int64_t fileFrames) {
  return materialEnd(placements, std::vector<int64_t>{fileFrames});
}

std::vector<GainPiece> RegionPlan::fadePieces(const std::vector<AudioRegion>& regions,
                                              double sampleRate) {
  std::vector<GainPiece> pieces;
  const auto list = normalized(regions);
  auto append = [&pieces](std::vector<GainPiece> more) {
    pieces.insert(pieces.end(), more.begin(), more.end());
  };
  for (size_t i = 0; i < list.size(); ++i) {
    const AudioRegion& r = list[i];
    if (r.isMuted) continue;
    int64_t s = frames(r.startSeconds, sampleRate);
    const int64_t e = frames(r.endSeconds, sampleRate);
    double fadeIn = r.fadeInSeconds;
    double fadeInShape = r.fadeInShape;
    double fadeOut = r.fadeOutSeconds;
    double fadeOutShape = r.fadeOutShape;
    const CrossfadeRoles roles = crossfadeRoles(list, i);

    if (roles.incoming) {
      if (roles.incoming->audible) {
        // The crossfade's gains belong to the placement's span; the envelope
        // starts after it.
        s = frames(r.startSeconds + r.crossfadeSeconds, sampleRate);
        fadeIn = 0;
      } else {
        fadeIn = roles.incoming->seconds;
        fadeInShape = roles.incoming->shape;
      }
    }
    int64_t end = e;
    if (!roles.outgoing) {
      if (s >= e) continue;
    } else if (!roles.outgoing->audible) {
      fadeOut = roles.outgoing->seconds;
      fadeOutShape = roles.outgoing->shape;
      if (e <= s) continue;
    } else {
      end = std::min(e, frames(list[i + 1].startSeconds, sampleRate));
      fadeOut = 0;
      if (end <= s) continue;
    }

    int64_t fi = fadeIn > 0 ? frames(fadeIn, sampleRate) : 0;
    int64_t fo = fadeOut > 0 ? frames(fadeOut, sampleRate) : 0;
    fi = std::max<int64_t>(fi, 0);
    fo = std::max<int64_t>(fo, 0);
    const int64_t len = end - s;
    const int64_t total = timemath::saturatingAdd(fi, fo);
    if (len < total) {
      // Both fades shrink in proportion to fit the region.
      fi = static_cast<int64_t>((static_cast<__int128>(fi) * len) / total);
      fo = len - fi;
    }
    const float gain = linearGain(r.gainDb);
    if (fi > 0) append(FadeCurve::pieces(s, s + fi, 0.0f, gain, fadeInShape, true));
    if (gain != 1.0f && s + fi < end - fo) pieces.push_back({s + fi, end - fo, gain, gain});
    if (fo > 0) append(FadeCurve::pieces(end - fo, end, gain, 0.0f, fadeOutShape, false));
  }
  return pieces;
}

std::vector<GainPiece> RegionPlan::songPieces(const SongFades& fades, double sampleRate,
                                              int64_t endFrame) {
  std::vector<GainPiece> pieces;
  int64_t fi = frames(std::max(fades.inSeconds, 0.0), sampleRate);
  int64_t fo = frames(std::max(fades.outSeconds, 0.0), sampleRate);
  fi = std::max<int64_t>(fi, 0);
  fo = std::max<int64_t>(fo, 0);
  const int64_t total = timemath::saturatingAdd(fi, fo);
  if (endFrame < total) {
    const int64_t e = std::max<int64_t>(endFrame, 0);
    fi = static_cast<int64_t>((static_cast<__int128>(e) * fi) / total);
    fo = std::max<int64_t>(endFrame - fi, 0);
  }
  if (fi > 0) {
    auto in = FadeCurve::pieces(0, fi, 0.0f, 1.0f, fades.inShape, true);
    pieces.insert(pieces.end(), in.begin(), in.end());
  }
  if (fo > 0 && endFrame > 0) {
    auto out = FadeCurve::pieces(endFrame - fo, endFrame, 1.0f, 0.0f, fades.outShape, false);
    pieces.insert(pieces.end(), out.begin(), out.end());
  }
  return pieces;
}

}  // namespace tavrin
