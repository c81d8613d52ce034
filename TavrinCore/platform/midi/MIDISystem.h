#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/midi/MIDITypes.h"

namespace tavrin {

// One client of the MIDI system: a named program-side presence with its own
// ports. Made by MIDISystem::createClient; closing it (destruction) removes its
// ports and ends its connections, and no receiver of it runs afterwards.
//
// Threads: ports are made and connected on the main thread. Receivers run on
// the system's receive thread. send and sendFromSource may run on any thread,
// the MIDI sender's included: they neither allocate nor lock.
class MIDIClient {
 public:
  using Receiver = std::function<void(const MIDIEventList&)>;

  virtual ~MIDIClient() = default;

  // A port other programs read from (and subscribe to); what we hand it with
  // sendFromSource reaches every subscriber. Throws MIDIError
  // ("MIDISourceCreate").
  virtual MIDIEndpointRef createVirtualSource(const std::string& name) = 0;
  // A port other programs write to; what arrives goes to `receiver`. Throws
  // MIDIError ("MIDIDestinationCreate").
  virtual MIDIEndpointRef createVirtualDestination(const std::string& name, Receiver receiver) = 0;
  // A port to send through to chosen destinations. Throws MIDIError
  // ("MIDIOutputPortCreate").
  virtual MIDIPortRef createOutputPort(const std::string& name) = 0;
  // A port that listens to the sources connected to it; what they send goes
  // to `receiver`, each list attributed to its source. Messages from anything
  // not connected are dropped. Throws MIDIError ("MIDIInputPortCreate").
  virtual MIDIPortRef createInputPort(const std::string& name, Receiver receiver) = 0;

  // Connects a source to an input port (many sources per port). False when
  // the source is gone or refuses.
  virtual bool connectSource(MIDIPortRef input, MIDIEndpointRef source) = 0;
  virtual void disconnectSource(MIDIPortRef input, MIDIEndpointRef source) = 0;

  // Sends packets through an output port to one destination, each delivered
  // at its host time (0: at once). False when nothing could be handed over.
  // No allocation, no locks.
  virtual bool send(MIDIPortRef output, MIDIEndpointRef destination,
                    std::span<const MIDIPacket> packets) noexcept = 0;
  // Hands packets to every subscriber of one of our virtual sources, as if
  // the source had played them, each at its host time. No allocation, no
  // locks.
  virtual bool sendFromSource(MIDIEndpointRef source,
                              std::span<const MIDIPacket> packets) noexcept = 0;
};

// The MIDI system of this machine: its endpoints and the clients we make in
// it. Two stand behind this interface: the ALSA sequencer, and an in-process
// loopback used by tests and wherever the sequencer cannot be opened.
class MIDISystem {
 public:
  using SetupChanged = std::function<void()>;

  virtual ~MIDISystem() = default;

  // A new client. `onSetupChanged` runs on a system thread after endpoints
  // came, went or changed (callers move the work to the main queue). Throws
  // MIDIError ("MIDIClientCreate").
  virtual std::unique_ptr<MIDIClient> createClient(const std::string& name,
                                                   SetupChanged onSetupChanged) = 0;

  // Every endpoint, in the system's order (by client, then port).
  virtual std::vector<MIDIEndpointInfo> endpoints() const = 0;

  // The clock that stamps arrivals and that send times are read against.
  virtual const HostClock& clock() const = 0;

  std::vector<MIDIEndpointInfo> sources() const;
  std::vector<MIDIEndpointInfo> destinations() const;
  // The endpoint with this reference; none when gone.
  std::optional<MIDIEndpointInfo> endpoint(MIDIEndpointRef ref) const;
  // The first endpoint with this unique id; none for 0 or when none has it.
  std::optional<MIDIEndpointInfo> endpointWithID(int32_t uniqueID) const;
  // The display name of an endpoint, or "MIDI " and its reference.
  std::string endpointName(MIDIEndpointRef ref) const;
  // Unique ids of the sources of the device (sequencer client) an endpoint
  // belongs to; empty for 0 and for a gone endpoint.
  std::vector<int32_t> sourceIDsOfDevice(MIDIEndpointRef ref) const;

  // The unique id of a port: a 32-bit hash of "client:port" names, never 0.
  static int32_t stableID(std::string_view clientName, std::string_view portName);

  // The process's system: the ALSA sequencer when /dev/snd/seq opens, else a
  // loopback that delivers by itself on a thread of its own.
  static MIDISystem& shared();
};

}  // namespace tavrin
