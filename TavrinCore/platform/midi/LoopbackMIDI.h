#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TavrinCore/platform/Semaphore.h"
#include "TavrinCore/platform/midi/MIDISystem.h"
#include "TavrinCore/platform/midi/MIDIWords.h"

namespace tavrin {

// A MIDI system inside this process. Clients and ports behave as in the
// sequencer; on top, tests (and nothing else) play devices: they add and
// remove them (every client hears a setup change), let a device source play,
// and read what was delivered where, with its host time and bytes.
//
// Sends only queue (no allocation, no locks); deliverDue() hands every queued
// packet whose time has come to its receivers on the calling thread, in time
// order, so a test on a ManualHostClock sees stamps honoured exactly. The
// process's own loopback (MIDISystem::shared) delivers on its own thread.
class LoopbackMIDISystem final : public MIDISystem {
 public:
  // Packets waiting to be delivered; sends beyond are dropped and counted.
  static constexpr size_t kQueueCapacity = 16384;

  explicit LoopbackMIDISystem(const HostClock& clock);
  ~LoopbackMIDISystem() override;
  LoopbackMIDISystem(const LoopbackMIDISystem&) = delete;
  LoopbackMIDISystem& operator=(const LoopbackMIDISystem&) = delete;

  std::unique_ptr<MIDIClient> createClient(const std::string& name,
                                           SetupChanged onSetupChanged) override;
  std::vector<MIDIEndpointInfo> endpoints() const override;
  const HostClock& clock() const override { return clock_; }

  // One message as delivered: where it went (a destination, or our virtual
  // source for what its subscribers got), when, and its MIDI 1.0 bytes.
  struct Delivery {
    MIDIEndpointRef endpoint = 0;
    int64_t hostNs = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const Delivery&) const = default;
  };

  // --- Test side.
  // A device (another program's client) with source and destination ports; a
  // name in both lists is one port that is both. Returns its client number.
  int addDevice(const std::string& name, const std::vector<std::string>& sources,
                const std::vector<std::string>& destinations);
  void removeDevice(int device);
  // Every client hears a setup change, though nothing changed.
  void announceSetupChange();
  // The endpoint of a device's (or our own) port by names; 0 when none.
  MIDIEndpointRef endpointNamed(const std::string& deviceName, const std::string& portName) const;
  // A source plays MIDI 1.0 bytes (one or more messages; running status is
  // not used) stamped `hostNs` (0: no stamp): every input port connected to it
  // receives them at once as one list.
  void play(MIDIEndpointRef source, const std::vector<uint8_t>& bytes, int64_t hostNs = 0);
  // The same with packets as given, for words MIDI 1.0 bytes cannot say.
  void playPackets(MIDIEndpointRef source, const std::vector<MIDIPacket>& packets);
  // A source that refuses every connection from now on.
  void setRefusing(MIDIEndpointRef source, bool refusing);

  // Delivers what is due at the clock's present time; returns how many
  // messages went out.
  size_t deliverDue();
  std::vector<Delivery> deliveries() const;
  void clearDeliveries();
  int64_t droppedSends() const { return dropped_.load(std::memory_order_relaxed); }

  // The shared loopback's own delivery thread (every millisecond).
  void startDelivering();

  // --- For the clients (internal).
  struct Queued {
    MIDIEndpointRef from = 0;  // our output port, or our virtual source
    MIDIEndpointRef to = 0;    // the destination; 0 for a virtual source's subscribers
    MIDIPacket packet;
  };
  bool enqueue(MIDIEndpointRef from, MIDIEndpointRef to,
               std::span<const MIDIPacket> packets) noexcept;
  MIDIEndpointRef addPort(int client, const std::string& name, int kind,
                          MIDIClient::Receiver receiver);
  bool connect(MIDIEndpointRef input, MIDIEndpointRef source);
  void disconnect(MIDIEndpointRef input, MIDIEndpointRef source);
  void removeClient(int client);

  enum PortKind { kSource = 1, kDestination = 2, kInput = 4, kOutput = 8 };

 private:
  struct Port {
    int client = 0;
    int number = 0;
    std::string name;
    int kind = 0;
    MIDIClient::Receiver receiver;
    std::set<MIDIEndpointRef> connected;  // input ports: sources listened to
    bool refusing = false;
  };
  struct Client {
    std::string name;
    bool own = false;
    SetupChanged onSetupChanged;
    int nextPort = 0;
  };
  struct Cell {
    std::atomic<size_t> sequence{0};
    Queued value;
  };
  struct Target {
    MIDIEndpointRef port;
    MIDIClient::Receiver receiver;
  };

  bool popQueued(Queued& out) noexcept;
  void notifySetupChanged(int except);
  void deliverToInputs(MIDIEndpointRef source, std::span<const MIDIPacket> packets);
  int32_t idOf(MIDIEndpointRef ref) const;  // under mutex_

  const HostClock& clock_;
  mutable std::mutex mutex_;            // clients, ports, connections
  std::recursive_mutex deliveryMutex_;  // receivers and notifications run under it
  std::map<int, Client> clients_;
  std::map<MIDIEndpointRef, Port> ports_;
  int nextOwnClient_ = 128;
  int nextDevice_ = 20;

  std::unique_ptr<Cell[]> cells_;
  std::atomic<size_t> enqueuePos_{0};
  std::atomic<size_t> dequeuePos_{0};
  std::atomic<int64_t> dropped_{0};

  std::vector<Queued> pending_;  // under deliveryMutex_
  std::map<std::pair<MIDIEndpointRef, MIDIEndpointRef>, midiWords::MIDIByteAssembler> assemblers_;
  std::vector<Delivery> deliveries_;  // under mutex_

  std::atomic<bool> running_{false};
  Semaphore wake_;
  std::thread thread_;
};

}  // namespace tavrin
