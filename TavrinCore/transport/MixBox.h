#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "TavrinCore/plugins/PluginUnit.h"
#include "TavrinCore/realtime/AtomicFloat.h"
#include "TavrinCore/realtime/AtomicInt64.h"
#include "TavrinCore/song/PanLaw.h"
#include "TavrinCore/song/Song.h"

namespace tavrin {

class StemProgram;

// The shape of a song's mix that a box is built for: a box can be updated in
// place (levels, pans, mutes, routings) while this stays equal, and must be
// rebuilt when it changes.
struct MixStructure {
  std::vector<std::vector<Uuid>> trackInserts;
  // Per send: 2 × the FX channel's index (+1 when pre-fader); -1 when the
  // send names no FX channel of the song.
  std::vector<std::vector<int64_t>> trackSends;
  std::vector<std::vector<Uuid>> fxInserts;

  MixStructure(const Song& song, const std::optional<std::vector<Song::FlatTrack>>& tracks);
  // FX channels, inserts, sends or a pan away from centre: more than the plain
  // stem mix does.
  static bool needsBox(const Song& song);
  bool operator==(const MixStructure&) const = default;
};

// The realtime mixing state of one loaded song for one stem program: per slot
// track its chain of plug-in units, latency, sends and pan; per FX channel a
// bus. Everything the render thread touches is allocated at build; the main
// side changes only the atomics (apply). A box never changes its tracks,
// buses, units or buffers after it is built, and it is freed on the main side
// once the renderer's acknowledgements no longer show it.
class MixBox {
 public:
  static constexpr int64_t maxFrames = 16384;

  struct Send {
    Send(int64_t bus, bool preFader, float level);
    int64_t bus;
    bool preFader;
    AtomicFloat level;
    float previous;  // render thread
  };

  struct Track {
    Track(std::vector<std::shared_ptr<PluginUnit>> units, int64_t latency,
          std::vector<std::unique_ptr<Send>> sends, PanLaw::Gains pan, int64_t tailFrames);
    std::vector<std::shared_ptr<PluginUnit>> units;
    int64_t latency;
    std::vector<std::unique_ptr<Send>> sends;
    AtomicFloat panLeft, panRight;
    float previousPanLeft, previousPanRight;  // render thread
    int64_t tailFrames;
    float lastGain = 1.0f;    // render thread
    int64_t lastRouting = 2;  // render thread
  };

  struct Bus {
    Bus(std::vector<std::shared_ptr<PluginUnit>> units, int64_t latency, float returnGain,
        bool muted, int64_t routing, int64_t tailFrames);
    std::vector<std::shared_ptr<PluginUnit>> units;
    int64_t latency;
    AtomicFloat returnGain;
    AtomicInt64 muted;
    AtomicInt64 routing;
    AtomicFloat peak{0.0f};
    int64_t tailFrames;
    float previousReturn;  // render thread
    std::unique_ptr<float[]> left, right;
  };

  // The loaded unit of an insert, or none (the insert is left out).
  using UnitProvider = std::function<std::shared_ptr<PluginUnit>(const PluginInsert&)>;

  MixBox(int64_t id, int64_t programID, std::vector<std::unique_ptr<Track>> tracks,
         std::vector<std::unique_ptr<Bus>> buses, int64_t tailCapFrames);
  MixBox(const MixBox&) = delete;
  MixBox& operator=(const MixBox&) = delete;

  // Main thread. `order` is the slot order (the song's flattened tracks when
  // absent); `channels` the channel count of each slot's stem.
  static std::shared_ptr<MixBox> build(int64_t id, const Song& song, int64_t programID,
                                       const std::vector<int64_t>& channels, double sampleRate,
                                       int64_t tailCapFrames,
                                       const std::optional<std::vector<Song::FlatTrack>>& order,
                                       const UnitProvider& unit);
  // Main thread: stores the song's current levels, pans, mutes and routings.
  void apply(const Song& song, const std::vector<int64_t>& channels,
             const std::optional<std::vector<Song::FlatTrack>>& order);
  // Render thread, once per callback after its last span: every ramp starts
  // from where this callback left it.
  void latchTargets(const StemProgram* program, size_t trackCount) noexcept;

  // Each track's plug-in latency: how far its stem is read ahead.
  std::vector<int64_t> readAheads() const;
  // Main thread: the program's read-ahead words take readAheads, one per
  // slot (0 past the box's tracks), so the stem reader stages each slot that
  // far ahead and its effects' output lines up with the song.
  void storeReadAheads(StemProgram& program) const;
  std::vector<std::shared_ptr<PluginUnit>> allUnits() const;
  // 0 at -60 dB and below.
  static float linear(double db);
  static int64_t routingWord(const OutputRouting& output);

  const int64_t id;
  const int64_t programID;
  const std::vector<std::unique_ptr<Track>> tracks;
  const std::vector<std::unique_ptr<Bus>> buses;
  const int64_t tailFrames;
  const bool hasUnits;
  float* scratchL() const { return scratchL_.get(); }
  float* scratchR() const { return scratchR_.get(); }

 private:
  std::unique_ptr<float[]> scratchL_, scratchR_;
};

}  // namespace tavrin
