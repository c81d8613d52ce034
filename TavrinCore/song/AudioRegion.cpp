#include "TavrinCore/song/AudioRegion.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "TavrinCore/song/SongCoding.h"
#include "TavrinCore/song/Track.h"

namespace tavrin {

using namespace songcoding;

namespace {

double crossfadeLengthLimit(double seconds) {
  return seconds >= 0 ? seconds : 0;  // negative and NaN become 0
}

}  // namespace

AudioRegion AudioRegion::make(Uuid id, double startSeconds, double endSeconds,
                              double fileOffsetSeconds, double fadeInSeconds, double fadeOutSeconds,
                              double gainDb, std::optional<std::string> name,
                              std::optional<int64_t> colorIndex, bool isMuted,
                              std::optional<AudioFileRef> file, double fadeInShape,
                              double fadeOutShape, double crossfadeSeconds, double crossfadeShape,
                              CrossfadeKind crossfadeKind) {
  AudioRegion r;
  r.id = id;
  r.startSeconds = startSeconds;
  r.endSeconds = endSeconds;
  r.fileOffsetSeconds = fileOffsetSeconds;
  r.fadeInSeconds = fadeInSeconds;
  r.fadeOutSeconds = fadeOutSeconds;
  r.gainDb = gainDb;
  r.name = std::move(name);
  r.colorIndex = colorIndex;
  r.isMuted = isMuted;
  r.file = std::move(file);
  r.fadeInShape = shapeLimit(fadeInShape);
  r.fadeOutShape = shapeLimit(fadeOutShape);
  r.crossfadeSeconds = crossfadeLengthLimit(crossfadeSeconds);
  r.crossfadeShape = shapeLimit(crossfadeShape);
  r.crossfadeKind = crossfadeKind;
  return r;
}

float AudioRegion::gain() const {
  return static_cast<float>(std::pow(10.0, gainDb / 20.0));
}

const AudioFileRef& AudioRegion::fileOn(const Track& track) const {
  return file ? *file : track.audio;
}

AudioRegion AudioRegion::decode(const json::Reader& reader) {
  AudioRegion r;
  r.id = uuidOrRandom(reader, "id");
  r.startSeconds = clampSeconds(reader.optNumber("startSeconds").value_or(0));
  r.endSeconds = clampSeconds(reader.optNumber("endSeconds").value_or(r.startSeconds));
  r.fileOffsetSeconds = clampSeconds(reader.optNumber("fileOffsetSeconds").value_or(0));
  r.fadeInSeconds = clampSeconds(reader.optNumber("fadeInSeconds").value_or(0));
  r.fadeOutSeconds = clampSeconds(reader.optNumber("fadeOutSeconds").value_or(0));
  r.gainDb = clampLevel(reader.optNumber("gainDb").value_or(0), kMinGainDb, kMaxGainDb);
  r.name = reader.optString("name");
  r.colorIndex = reader.optInteger("colorIndex");
  r.isMuted = reader.optBoolean("isMuted").value_or(false);
  if (auto file = reader.optObject("file")) r.file = AudioFileRef::decode(*file);
  r.fadeInShape = shapeLimit(reader.optNumber("fadeInShape").value_or(0));
  r.fadeOutShape = shapeLimit(reader.optNumber("fadeOutShape").value_or(0));
  r.crossfadeSeconds =
      clampSeconds(crossfadeLengthLimit(reader.lenientNumber("crossfadeSeconds").value_or(0)));
  r.crossfadeShape = shapeLimit(reader.lenientNumber("crossfadeShape").value_or(0));
  if (auto kind = reader.find("crossfadeKind")) r.crossfadeKind = decodeCrossfadeKind(kind->raw());
  r.fadeInRing = ringLimit(reader.lenientNumber("fadeInRing").value_or(0));
  r.fadeOutRing = ringLimit(reader.lenientNumber("fadeOutRing").value_or(0));
  r.crossfadeRing = ringLimit(reader.lenientNumber("crossfadeRing").value_or(0));
  r.warp = TrackWarp::decodeOptional(reader, "warp");
  return r;
}

json::Value AudioRegion::encode() const {
  json::Value v = json::Value::object();
  v["id"] = id.string();
  v["startSeconds"] = startSeconds;
  v["endSeconds"] = endSeconds;
  v["fileOffsetSeconds"] = fileOffsetSeconds;
  v["fadeInSeconds"] = fadeInSeconds;
  v["fadeOutSeconds"] = fadeOutSeconds;
  v["gainDb"] = gainDb;
  if (name) v["name"] = *name;
  if (colorIndex) v["colorIndex"] = *colorIndex;
  v["isMuted"] = isMuted;
  if (file) v["file"] = file->encode();
  if (fadeInShape != 0) v["fadeInShape"] = fadeInShape;
  if (fadeOutShape != 0) v["fadeOutShape"] = fadeOutShape;
  if (crossfadeSeconds > 0) v["crossfadeSeconds"] = crossfadeSeconds;
  if (crossfadeShape != 0) v["crossfadeShape"] = crossfadeShape;
  if (crossfadeKind == CrossfadeKind::equalGain) v["crossfadeKind"] = rawValue(crossfadeKind);
  if (fadeInRing != 0) v["fadeInRing"] = fadeInRing;
  if (fadeOutRing != 0) v["fadeOutRing"] = fadeOutRing;
  if (crossfadeRing != 0) v["crossfadeRing"] = crossfadeRing;
  if (warp && !warp->isDefault()) v["warp"] = warp->encode();
  return v;
}

namespace {

std::vector<size_t> orderByStart(const std::vector<AudioRegion>& regions) {
  std::vector<size_t> order(regions.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return regions[a].startSeconds < regions[b].startSeconds;
  });
  return order;
}

}  // namespace

std::vector<AudioRegion> AudioRegion::settled(std::vector<AudioRegion> regions) {
  const bool anyCrossfade = std::any_of(
      regions.begin(), regions.end(), [](const AudioRegion& r) { return r.crossfadeSeconds > 0; });
  if (regions.empty() || !anyCrossfade) return regions;
  const auto order = orderByStart(regions);
  for (size_t k = 0; k < order.size(); ++k) {
    AudioRegion& r = regions[order[k]];
    const double x = r.crossfadeSeconds;
    if (!(x > 0)) continue;
    if (k == 0) {
      r.crossfadeSeconds = 0;
      continue;
    }
    AudioRegion& p = regions[order[k - 1]];
    if (p.startSeconds < r.startSeconds && r.startSeconds < p.endSeconds &&
        p.endSeconds < r.endSeconds) {
      const double overlap = p.endSeconds - r.startSeconds;
      if (overlap + 1e-6 < x) {
        r.crossfadeSeconds = overlap;  // the crossfade shrinks to the overlap
      } else if (x + 1e-6 < overlap) {
        p.endSeconds = r.startSeconds + x;  // the earlier region ends with the crossfade
      }
    } else {
      r.crossfadeSeconds = 0;
    }
  }
  return regions;
}

}  // namespace tavrin
