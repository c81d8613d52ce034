#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TavrinCore/platform/audiodevice/AudioDeviceControl.h"

// The aggregate device that joins the audio interface and a loop-back driver
// for a DAW on this computer feeding timecode. This system has no aggregate
// devices: JACK or PipeWire connect applications directly, so making one
// reports that it is unavailable; the pure checks remain for shows that name one.
namespace tavrin::RigAggregate {

inline constexpr const char* uid = "com.tavrin.rig-aggregate";
inline constexpr const char* name = "Pellion Rig";
inline constexpr const char* blackHoleName = "BlackHole 2ch";

struct Composition {
  enum class Kind { missingInterface, otherInterface, fine, missingBlackHole };
  Kind kind = Kind::fine;
  std::string uid;
  bool operator==(const Composition&) const = default;
};

using DeviceInfo = AudioDeviceControl::Device;

std::optional<DeviceInfo> blackHole(const std::vector<DeviceInfo>& devices);
std::optional<DeviceInfo> find(const std::vector<DeviceInfo>& devices);
std::pair<int64_t, int64_t> blackHoleChannels(const DeviceInfo& interface);
Composition check(const std::vector<std::string>& subDevices,
                  const std::optional<std::string>& interface,
                  const std::optional<std::string>& blackHole,
                  const std::set<std::string>& connected);
// Throws Error with the documented failure text: nothing can be made here.
[[noreturn]] void create(const DeviceInfo& interface, const DeviceInfo& blackHole);
// Nothing to remove on this system.
void destroy();

}  // namespace tavrin::RigAggregate
