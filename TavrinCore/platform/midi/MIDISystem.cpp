#include "TavrinCore/platform/midi/MIDISystem.h"

#include <memory>

#include "TavrinCore/platform/Fnv1a64.h"
#include "TavrinCore/platform/midi/AlsaMIDI.h"
#include "TavrinCore/platform/midi/LoopbackMIDI.h"
#include "TavrinCore/platform/midi/Texts.h"

namespace tavrin {

MIDIError::MIDIError(int32_t status, std::string what)
    : Error(what + texts::midiSystem::kFailedStart + std::to_string(status) +
            texts::midiSystem::kFailedEnd),
      status_(status),
      what_(std::move(what)) {}

std::vector<MIDIEndpointInfo> MIDISystem::sources() const {
  std::vector<MIDIEndpointInfo> result;
  for (auto& e : endpoints())
    if (e.isSource) result.push_back(std::move(e));
  return result;
}

std::vector<MIDIEndpointInfo> MIDISystem::destinations() const {
  std::vector<MIDIEndpointInfo> result;
  for (auto& e : endpoints())
    if (e.isDestination) result.push_back(std::move(e));
  return result;
}

std::optional<MIDIEndpointInfo> MIDISystem::endpoint(MIDIEndpointRef ref) const {
  if (ref == 0) return std::nullopt;
  for (auto& e : endpoints())
    if (e.ref == ref) return std::move(e);
  return std::nullopt;
}

std::optional<MIDIEndpointInfo> MIDISystem::endpointWithID(int32_t uniqueID) const {
  if (uniqueID == 0) return std::nullopt;
  for (auto& e : endpoints())
    if (e.uniqueID == uniqueID) return std::move(e);
  return std::nullopt;
}

std::string MIDISystem::endpointName(MIDIEndpointRef ref) const {
  const auto e = endpoint(ref);
  if (e && !e->name.empty()) return e->name;
  return texts::midiSystem::kUnnamedEndpoint + std::to_string(ref);
}

std::vector<int32_t> MIDISystem::sourceIDsOfDevice(MIDIEndpointRef ref) const {
  std::vector<int32_t> result;
  const auto all = endpoints();
  int device = -1;
  for (const auto& e : all)
    if (e.ref == ref && ref != 0) device = e.device;
  if (device < 0) return result;
  for (const auto& e : all)
    if (e.device == device && e.isSource) result.push_back(e.uniqueID);
  return result;
}

int32_t MIDISystem::stableID(std::string_view clientName, std::string_view portName) {
  Fnv1a64 hash;
  hash.text(clientName).byte(':').text(portName);
  const uint64_t v = hash.value();
  const auto folded = static_cast<int32_t>(static_cast<uint32_t>(v ^ (v >> 32)));
  // 0 means "no id" to every caller.
  return folded == 0 ? 1 : folded;
}

MIDISystem& MIDISystem::shared() {
  static MIDISystem* const system = [] {
    if (auto alsa = openAlsaMIDISystem(SystemHostClock::shared())) return alsa.release();
    auto* loopback = new LoopbackMIDISystem(SystemHostClock::shared());
    loopback->startDelivering();
    return static_cast<MIDISystem*>(loopback);
  }();
  return *system;
}

}  // namespace tavrin
