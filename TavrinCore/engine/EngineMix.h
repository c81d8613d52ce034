#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "TavrinCore/engine/EngineCollaborator.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/OutputRouting.h"

namespace tavrin {

// Mute, solo, output gains, meters, plug-ins and previews.
class EngineMix : public EngineCollaborator {
 public:
  EngineMix(MultitrackEngine& engine, EngineContext& context)
      : EngineCollaborator(engine, context) {}

  // Housekeeping duty, filled by the plug-ins.
  void pollPluginUpkeep() {}

  // The closed range of an output pair's gain; its bottom is silence.
  static constexpr double outputGainMinDb = -60.0;
  static constexpr double outputGainMaxDb = 6.0;

  // One stem slot of the current song and the track it plays.
  struct TrackSlot {
    int64_t id = 0;  // the slot
    Uuid trackID;
    bool operator==(const TrackSlot&) const = default;
  };

  // The peaks since the last take. Tracks and FX channels are kept sorted by
  // id in flat lists, so a meter ticker that keeps one of these takes the
  // levels 30 times a second without allocating.
  struct MeterLevels {
    std::vector<std::pair<Uuid, float>> tracks;
    std::vector<float> outputs;  // index = device channel
    std::vector<std::pair<Uuid, float>> fx;
    std::optional<float> track(const Uuid& id) const;
    bool operator==(const MeterLevels&) const = default;
  };

  // The slots of the current song in slot order: each stem slot with the
  // playable track whose file it streams. Empty without a song.
  std::vector<TrackSlot> trackInfos() const;

  // Mute and solo are edits of the song: they change its saved state and
  // reach the renderer through the mix refresh. A slot id no track carries
  // does nothing.
  void setMuted(int64_t slot, bool muted);
  void setSoloed(int64_t slot, bool soloed);
  // By position in trackInfos(); false (audible: true) out of range.
  bool isMuted(int64_t position) const;
  bool isSoloed(int64_t position) const;
  bool isAudible(int64_t position) const;
  // The routing a group passes on to its children; the first pair for a
  // group the song does not have.
  OutputRouting inheritedRouting(const Uuid& group);
  void resetPeakHold();

  // Output pair gains belong to the rig, not to the song: straight to the
  // renderer (channels 0 … 63), rounded to 0.1 dB and held in range.
  void setOutputGain(double db, int64_t pairFirstChannel);
  double outputGainDb(int64_t pairFirstChannel) const;
  const std::map<int64_t, double>& outputPairGainsDb() const { return state_.outputPairGainsDb; }

  // Takes every peak since the last call and resets it.
  MeterLevels takeMeterLevels();
  void takeMeterLevels(MeterLevels& into);

  // Captures channel 0 of the output from a device sample on; the samples
  // once the output tap has passed the stretch's end.
  void captureOutput(int64_t from, int64_t frames);
  std::optional<std::vector<float>> capturedOutput() const;

  // Previews: the render thread hears a mix the song does not hold (a fader
  // being dragged, a solo to listen); nothing is published or edited. The
  // end of the preview, or the next edit, puts back what the song says.
  void previewMix(const std::function<void(Song&)>& edit);
  void previewMix(const std::set<Uuid>& soloing);
  void endMixPreview();
  // Solos every track of the set anywhere in the tree (groups untouched).
  static void solo(const std::set<Uuid>& tracks, Song& song);
  // Writes the song's per-slot gains and routes into the current stem
  // program; the gains per slot (1 for a slot no track plays).
  std::vector<float> slotMix(const Song& song);

  // Changes the current song through `edit` and refreshes the mix.
  void applySongEdit(const std::function<void(Song&)>& edit);
  // Writes the song's per-slot gains and routes into the current stem
  // program (heard from the next callback) and renews trackGains,
  // trackRoutes and trackFlags.
  void refreshMix();

 private:
  void setFlag(int64_t slot, bool value, bool mute);
  std::optional<Uuid> trackAt(int64_t position) const;
  // The slots of the current song and their meter order (by track id, the
  // later slot of a track kept), worked out once per program and song edit.
  struct SlotCache {
    int64_t programID = -1;
    std::vector<TrackSlot> slots;
    std::vector<TrackSlot> meterOrder;
  };
  const SlotCache& slotCache() const;
  mutable SlotCache cache_;
};

}  // namespace tavrin
