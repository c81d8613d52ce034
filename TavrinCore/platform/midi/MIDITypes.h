#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "TavrinCore/platform/Error.h"

namespace tavrin {

// An endpoint of the MIDI system: a port of some sequencer client that can be
// read from (a source), written to (a destination) or both. 0 names nothing.
// It stays valid while the port exists; a port that comes back after its
// program restarted may get another reference, but keeps its unique id.
using MIDIEndpointRef = uint32_t;
// A port of one of our own clients (input or output). 0 names nothing.
using MIDIPortRef = uint32_t;

// One universal MIDI packet: a 32-bit word (system and MIDI 1.0 channel
// messages) or two (seven-bit system exclusive), with the host time it is due
// at or arrived at (HostClock nanoseconds; 0 on a send means at once).
struct MIDIPacket {
  int64_t hostNs = 0;
  uint8_t wordCount = 1;
  std::array<uint32_t, 2> words{};

  bool operator==(const MIDIPacket&) const = default;
};

// What the system lists of an endpoint.
struct MIDIEndpointInfo {
  MIDIEndpointRef ref = 0;
  // Stable across restarts and reconnections: a hash of the client's and the
  // port's names (MIDISystem::stableID). 0 only when unknown.
  int32_t uniqueID = 0;
  // The port's display name.
  std::string name;
  // The name of the client (program or device) the port belongs to.
  std::string deviceName;
  // The sequencer client that owns the port: ports of one client are one
  // device, so a source and a destination with the same client share it.
  int device = -1;
  bool isSource = false;
  bool isDestination = false;
  // Created by a client of this process. Told by client identity, never by
  // name: another program may name its ports as we name ours.
  bool own = false;

  bool operator==(const MIDIEndpointInfo&) const = default;
};

// A list of packets that one source delivered to one of our ports, handed to
// the port's receiver on the system's receive thread.
struct MIDIEventList {
  MIDIPortRef port = 0;
  MIDIEndpointRef source = 0;
  int32_t sourceID = 0;
  std::span<const MIDIPacket> packets;
};

// A call into the MIDI system failed: `what` names the call, `status` is the
// system's (negative errno) code. Message: "<what> failed (<status>)".
class MIDIError : public Error {
 public:
  MIDIError(int32_t status, std::string what);
  int32_t status() const { return status_; }
  const std::string& call() const { return what_; }

 private:
  int32_t status_;
  std::string what_;
};

}  // namespace tavrin
