#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/sync/SyncSettings.h"

namespace tavrin {

// The rig a show was prepared on: outputs, ports and sync choices, so that
// opening the show on another computer can bring them back. Plain data: the
// application decides what of it to apply on this machine.
struct SetlistRig {
  struct Channels {
    int64_t first = 0;
    int64_t count = 0;
    bool operator==(const Channels&) const = default;
  };
  struct PairVolume {
    int64_t first = 0;
    double db = 0.0;
    bool operator==(const PairVolume&) const = default;
  };
  struct MIDIPort {
    int64_t id = 0;
    std::string name;
    bool operator==(const MIDIPort&) const = default;
    // No port chosen (off), as distinct from an absent field.
    static MIDIPort off() { return {}; }
  };

  std::optional<Channels> clickOutput;
  std::optional<Channels> guideOutput;
  std::optional<std::vector<PairVolume>> masterVolumes;
  std::optional<MIDIPort> midiSyncDestination;
  std::optional<MIDIPort> midiActionsDestination;
  std::optional<MIDIPort> mtcSource;
  std::optional<std::string> rigName;
  std::optional<int64_t> rigPort;
  std::optional<bool> remoteControl;
  std::optional<std::string> quantize;
  // The sync-in settings, embedded whole: the rig neither reads nor checks them.
  // The chase settings of the show; they stand in for every song's own.
  std::optional<SyncSettings::Input> syncIn;
  std::optional<std::string> syncInPreset;

  bool operator==(const SetlistRig&) const = default;

  static constexpr const char* abletonOnThisMac = "abletonOnThisMac";

  // Output-pair key (first channel rounded down to even) → dB; the later
  // entry wins a shared key. Absent when no master volumes are stored.
  std::optional<std::map<int64_t, double>> masterVolumeTable() const;
  // The stored list from a table: keys ascending, 0 dB left out.
  static std::vector<PairVolume> masterVolumesFrom(const std::map<int64_t, double>& table);

  // What a received show may change on this machine without the user's
  // consent: everything but opening the rig to remote control and moving its
  // network port. Those two stay as this machine has them.
  SetlistRig withoutNetworkChanges() const;

  static SetlistRig decode(const json::Reader& reader);
  json::Value encode() const;
};

}  // namespace tavrin
