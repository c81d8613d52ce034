#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/AudioRegion.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFades.h"
#include "TavrinCore/song/Track.h"
#include "TavrinCore/timebase/WarpTime.h"

namespace tavrin {

struct WarpRender;

// What playing a song under its warp takes: one conform (tempo ratio, ramps
// and pitch) per playable track and per region that cannot follow its track,
// the renders the warp cache must hold, and every track laid out in played
// time. A plain value computed from a song; it reads no files.
struct WarpPlan {
  struct PitchStep {
    double at = 0;         // played seconds of the song
    double semitones = 0;  // the material's whole pitch shift from `at` on
    bool operator==(const PitchStep&) const = default;
  };

  // How one piece of material is to sound.
  struct Conform {
    double ratio = 1.0;
    double semitones = 0.0;             // cents as the fraction
    std::vector<WarpTime::Ramp> ramps;  // in the material's own recorded seconds
    std::vector<PitchStep> pitchSteps;

    static const Conform& identity();
    static Conform make(double ratio, double semitones,
                        std::optional<WarpTime::Ramp> ramp = std::nullopt);
    bool isIdentity() const {
      return ratio == 1.0 && semitones == 0.0 && ramps.empty() && pitchSteps.empty();
    }
    // The material follows a tempo change.
    bool follows() const { return ratio != 1.0 || !ramps.empty(); }
    WarpTime time() const { return WarpTime::make(ratio, ramps); }
    bool operator==(const Conform&) const = default;
  };

  // One file under one conform, with the key that names the pair in memory.
  struct Source {
    std::string key;
    std::string path;
    Conform conform;

    static Source make(std::string path, Conform conform);
    static std::string keyOf(const std::string& path, const Conform& conform);
    bool operator==(const Source&) const = default;
  };

  // One track in played time: its regions (each region's file naming its
  // source: none for the track's own, else a reference whose path is the
  // source key), its own source and the other sources its regions read.
  struct Layout {
    std::vector<AudioRegion> regions;
    Source own;
    std::vector<Source> extras;
  };

  double ratio = 1.0;
  WarpTime time;
  int64_t semitones = 0;  // by which chord charts are transposed
  double pitch = 0;
  std::unordered_map<Uuid, Conform> tracks;
  std::unordered_map<Uuid, Conform> regionConforms;

  static WarpPlan make(const Song& song);

  bool isIdentity() const;
  const Conform& conform(const Track& track) const;
  const Conform& conform(const AudioRegion& region, const Track& track) const;
  std::vector<WarpRender> renders(const Song& song) const;

  Layout layout(const Track& track) const;
  std::vector<AudioRegion> playedRegions(const Track& track) const { return layout(track).regions; }

  // Regions in played time under constant ratios: one material ratio per
  // region (same order and count). With `liveFiles` the file offsets stay as
  // recorded (the file is stretched while it plays).
  static std::vector<AudioRegion> regions(const std::vector<AudioRegion>& regions, double songRatio,
                                          const std::vector<double>& materialRatios,
                                          bool liveFiles);
  static std::vector<AudioRegion> regions(const std::vector<AudioRegion>& regions, double songRatio,
                                          double materialRatio, bool liveFiles);
  // Regions in played time under the song's ramps: one conform per region.
  static std::vector<AudioRegion> regions(const std::vector<AudioRegion>& regions,
                                          const WarpTime& time,
                                          const std::vector<Conform>& conforms);
  // The same over conforms held elsewhere (the plan's own).
  static std::vector<AudioRegion> rampedRegions(const std::vector<AudioRegion>& regions,
                                                const WarpTime& time,
                                                const std::vector<const Conform*>& conforms);

  // The song as it sounds: played tempo map, regions, fades, chords and key.
  Song played(const Song& song) const;
  SongFades playedFades(const SongFades& fades, double end) const;

  bool operator==(const WarpPlan&) const = default;
};

// One file that the warp cache must hold rendered.
struct WarpRender {
  std::string path;  // relative to the song folder
  WarpPlan::Conform conform;
  bool operator==(const WarpRender&) const = default;
};

}  // namespace tavrin
