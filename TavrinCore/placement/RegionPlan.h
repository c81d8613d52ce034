#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/placement/AudioPlacement.h"
#include "TavrinCore/placement/GainPiece.h"
#include "TavrinCore/song/AudioFileRef.h"
#include "TavrinCore/song/AudioRegion.h"
#include "TavrinCore/song/SongFades.h"

namespace tavrin {

struct Track;

// How a region of a normalised list takes part in crossfades. An audible side
// is a real crossfade between two sounding regions; a side whose partner is
// muted becomes a plain fade of the crossfade's length and shape; an absent
// side is no crossfade.
struct CrossfadeRoles {
  struct Side {
    bool audible = false;
    double seconds = 0.0;
    double shape = 0.0;
    bool operator==(const Side&) const = default;
  };
  std::optional<Side> incoming;
  std::optional<Side> outgoing;
  bool operator==(const CrossfadeRoles&) const = default;
};

// Turns the regions of one track into what the stem streamer and the render
// thread play: placements on the song's frame line with their crossfades, and
// the gain pieces of fades and region gains. Pure functions on values.
struct RegionPlan {
  // Crossfades made to fit the overlaps; same list, same order.
  static std::vector<AudioRegion> settled(std::vector<AudioRegion> regions);
  // Settled, ordered by start, without overlaps other than crossfades, without
  // empty regions.
  static std::vector<AudioRegion> normalized(std::vector<AudioRegion> regions);
  // The region (of a normalised list) that region i crossfades in from.
  static const AudioRegion* crossfadePartner(const std::vector<AudioRegion>& list, size_t i);
  static CrossfadeRoles crossfadeRoles(const std::vector<AudioRegion>& list, size_t i);

  static std::vector<AudioPlacement> placements(const std::vector<AudioRegion>& regions,
                                                double sampleRate, int64_t fileFrames,
                                                const std::vector<std::string>& extraFiles,
                                                const std::optional<std::string>& ownPath,
                                                bool cleared);
  static std::vector<AudioPlacement> placements(const Track& track, double sampleRate,
                                                int64_t fileFrames);
  // The files a track's regions play besides its own, first use first.
  static std::vector<AudioFileRef> extraFiles(const Track& track);

  // A changed plan spliced into a playing one at song frame `at`; a new source
  // starting there crossfades from the old one over fadeFrames.
  static std::vector<AudioPlacement> spliced(const std::vector<AudioPlacement>& oldPlan,
                                             const std::vector<AudioPlacement>& newPlan, int64_t at,
                                             int64_t fadeFrames);

  // The song frame where the placed audio really runs out.
  static int64_t materialEnd(const std::vector<AudioPlacement>& placements,
                             const std::vector<int64_t>& lengths);
  static int64_t materialEnd(const std::vector<AudioPlacement>& placements, int64_t fileFrames);

  // Gain pieces of one track's region fades and gains, in region order.
  static std::vector<GainPiece> fadePieces(const std::vector<AudioRegion>& regions,
                                           double sampleRate);
  // Gain pieces of the song's own fade-in and fade-out.
  static std::vector<GainPiece> songPieces(const SongFades& fades, double sampleRate,
                                           int64_t endFrame);
};

}  // namespace tavrin
