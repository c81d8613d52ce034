#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/AudioFileRef.h"
#include "TavrinCore/song/AudioRegion.h"
#include "TavrinCore/song/OutputRouting.h"
#include "TavrinCore/song/PluginInsert.h"
#include "TavrinCore/song/PluginSend.h"
#include "TavrinCore/song/TrackWarp.h"

namespace tavrin {

// One stem of the song folder, played whole from the song's start or through
// the regions placed on it.
struct Track {
  Uuid id;
  std::string name;
  AudioFileRef audio;  // AudioFileRef::noFile() when the track has none
  bool isMuted = false;
  bool isSoloed = false;
  double levelDb = 0;
  OutputRouting output;
  std::vector<AudioRegion> regions;
  // The last region was removed: the track plays nothing rather than falling
  // back to its whole file. Only true while `regions` is empty (setRegions).
  bool isCleared = false;
  bool isLocked = false;
  std::optional<int64_t> colorIndex;
  // Plug-in inserts (processing order) and sends of the mix graph.
  std::vector<PluginInsert> inserts;
  std::vector<PluginSend> sends;
  double pan = 0;
  std::optional<int64_t> keySlot;  // 1...9
  std::optional<TrackWarp> warp;

  // The initialiser: a cleared flag with regions is dropped, a key slot
  // outside 1...9 is dropped, no warp.
  static Track make(Uuid id, std::string name, AudioFileRef audio, bool isMuted = false,
                    bool isSoloed = false, double levelDb = 0,
                    OutputRouting output = OutputRouting::inherit(),
                    std::vector<AudioRegion> regions = {}, bool isLocked = false,
                    std::optional<int64_t> colorIndex = std::nullopt, bool isCleared = false,
                    std::vector<PluginInsert> inserts = {}, std::vector<PluginSend> sends = {},
                    double pan = 0, std::optional<int64_t> keySlot = std::nullopt);

  // Replaces the regions and keeps the cleared flag true to them: any region
  // clears it, removing the last one sets it, empty for empty keeps it.
  void setRegions(std::vector<AudioRegion> newRegions);

  // The warp choices with their defaults resolved: a track follows the
  // song's tempo unless it says not to, and transposes by its name.
  bool followsTempo() const { return !(warp && warp->followsTempo) || *warp->followsTempo; }
  bool transposes() const {
    if (warp && warp->transposes) return *warp->transposes;
    return TrackWarp::transposesByDefault(name);
  }
  int64_t ownTransposition() const { return warp ? warp->offsetSemitones : 0; }
  int64_t ownCents() const { return warp ? warp->offsetCents : 0; }

  // Changes each insert in place, in chain order.
  template <class F>
  void mapInserts(F&& change) {
    for (auto& insert : inserts) change(insert);
  }

  bool hasFile() const { return !audio.path.empty(); }
  bool playsWholeFile() const { return hasFile() && regions.empty() && !isCleared; }

  static Track decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const Track&) const = default;
};

}  // namespace tavrin
