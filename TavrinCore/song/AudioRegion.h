#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/AudioFileRef.h"
#include "TavrinCore/song/CrossfadeKind.h"
#include "TavrinCore/song/TrackWarp.h"

namespace tavrin {

struct Track;

// A stretch of an audio file placed on a track, in song seconds.
struct AudioRegion {
  Uuid id;
  double startSeconds = 0;
  double endSeconds = 0;
  double fileOffsetSeconds = 0;
  double fadeInSeconds = 0;
  double fadeOutSeconds = 0;
  double gainDb = 0;
  std::optional<std::string> name;
  std::optional<int64_t> colorIndex;
  bool isMuted = false;
  std::optional<AudioFileRef> file;  // none: the track's own file
  double fadeInShape = 0;            // -1...1
  double fadeOutShape = 0;           // -1...1
  double crossfadeSeconds = 0;       // crossfade in from the region before; 0: none
  double crossfadeShape = 0;         // -1...1
  CrossfadeKind crossfadeKind = CrossfadeKind::equalPower;
  double fadeInRing = 0;     // 0...1, the editor's shape handle
  double fadeOutRing = 0;    // 0...1
  double crossfadeRing = 0;  // 0...1
  std::optional<TrackWarp> warp;

  // The sixteen-value initialiser: shapes and the crossfade length brought
  // into range, rings 0, no warp.
  static AudioRegion make(Uuid id, double startSeconds, double endSeconds, double fileOffsetSeconds,
                          double fadeInSeconds, double fadeOutSeconds, double gainDb,
                          std::optional<std::string> name, std::optional<int64_t> colorIndex,
                          bool isMuted, std::optional<AudioFileRef> file, double fadeInShape,
                          double fadeOutShape, double crossfadeSeconds, double crossfadeShape,
                          CrossfadeKind crossfadeKind);

  float gain() const;
  bool followsTempo() const { return !(warp && warp->followsTempo == false); }
  bool transposes() const { return !(warp && warp->transposes == false); }
  // The file this region plays on a track: its own, else the track's.
  const AudioFileRef& fileOn(const Track& track) const;

  // A track's regions with their crossfades made to fit the overlaps: a
  // crossfade shrinks to its overlap, a longer overlap ends the earlier
  // region with the crossfade, a region without a partner has none. Same
  // list, same order; without crossfades it comes back unchanged.
  static std::vector<AudioRegion> settled(std::vector<AudioRegion> regions);

  static AudioRegion decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const AudioRegion&) const = default;
};

}  // namespace tavrin
