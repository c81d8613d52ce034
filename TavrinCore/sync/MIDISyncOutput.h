#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/midi/MIDISentLog.h"
#include "TavrinCore/platform/midi/MIDISystem.h"
#include "TavrinCore/sync/SyncEvent.h"

namespace tavrin {

// The MIDI side of the sync output: the client "Pellion" with its virtual
// source (which any program can read) and its output port "Pellion Out", the
// chosen sync destination, and the sends of stamped events, each delivered by
// the MIDI system at its host time.
//
// Threads: made and configured on the main thread; the two stamped sends run
// on the MIDI sender thread only and neither allocate nor lock; sendNow runs
// on any thread (the panic).
class MIDISyncOutput {
 public:
  struct Destination {
    int32_t id = 0;
    std::string name;
    bool operator==(const Destination&) const = default;
  };

  // Throws MIDIError when the client or a port cannot be made.
  MIDISyncOutput(MIDISystem& system, const std::string& sourceName);

  MIDISystem& system() { return system_; }
  MIDIEndpointRef virtualSource() const { return virtualSource_; }
  MIDIPortRef outputPort() const { return outPort_; }

  // Every destination of the system, in its order.
  std::vector<Destination> destinations() const;
  // The destination with this unique id; none when it is gone or no
  // destination.
  std::optional<MIDIEndpointRef> destinationEndpoint(int32_t id) const;
  // By display name, blanks at both ends ignored: an exact match first, then
  // one that differs in case only.
  std::optional<MIDIEndpointRef> destinationEndpoint(std::string_view name) const;

  // Main thread. An id no destination has clears the choice: sync goes to
  // the virtual source only.
  void selectDestination(std::optional<int32_t> id);
  std::optional<std::string> destinationName() const;
  MIDIEndpointRef destination() const { return destination_.load(); }
  // False when a destination is chosen but gone from the system.
  bool destinationFound() const;

  std::atomic<bool> sendsToVirtualSource{true};

  // Sender thread: to the sync places (virtual source and destination), or
  // to one endpoint. Returns the earliest host time sent, 0 for none.
  uint64_t send(const StampedSyncEvent* events, size_t count) noexcept;
  uint64_t send(const StampedSyncEvent* events, size_t count, MIDIEndpointRef endpoint) noexcept;
  // Any thread: messages at once, to the sync places or to `only`.
  void sendNow(const std::vector<std::vector<uint8_t>>& messages, MIDIEndpointRef only = 0);

  int64_t packetsSent() const { return packetsSent_.load(std::memory_order_relaxed); }
  // Sends the MIDI system refused (a vanished destination, a full queue).
  int64_t failedSends() const { return failedSends_.load(std::memory_order_relaxed); }
  MIDISentLog& sentLog() { return sentLog_; }

 private:
  // Fills packets_ from events; returns the packet count and the earliest
  // host time.
  size_t build(const StampedSyncEvent* events, size_t count, uint64_t& earliest) noexcept;
  void count(bool delivered) noexcept;

  MIDISystem& system_;
  std::unique_ptr<MIDIClient> client_;
  MIDIEndpointRef virtualSource_ = 0;
  MIDIPortRef outPort_ = 0;
  std::atomic<MIDIEndpointRef> destination_{0};
  mutable std::mutex nameLock_;  // main side only: never taken by the sender
  std::optional<std::string> destinationName_;
  std::atomic<int64_t> packetsSent_{0};
  std::atomic<int64_t> failedSends_{0};
  MIDISentLog sentLog_;
  // Two packets at most per event (a full frame), for a pass of 1,024.
  std::array<MIDIPacket, 2048> packets_{};
};

// The 48 messages that silence every channel: sustain off, all sound off and
// all notes off on channels 1 to 16.
const std::vector<std::vector<uint8_t>>& midiPanicMessages();

}  // namespace tavrin
