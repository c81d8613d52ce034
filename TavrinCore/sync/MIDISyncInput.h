#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/midi/MIDISystem.h"
#include "TavrinCore/realtime/SPSCRing.h"
#include "TavrinCore/sync/MTCReader.h"

namespace tavrin {

// The MIDI input for incoming MIDI time code: the client "Pellion Sync In"
// connects its port "Pellion In" to one chosen source, assembles quarter
// frames and full frames with an MTCReader and queues the readings for the
// chase thread.
//
// Threads: made, connected and asked on the main thread; the receiver runs on
// the MIDI system's receive thread, takes no lock and allocates nothing; the
// chase thread is the only consumer of `observations`.
class MIDISyncInput {
 public:
  struct Source {
    int32_t id = 0;
    std::string name;
    bool operator==(const Source&) const = default;
  };

  static constexpr int64_t observationCapacity = 2048;

  // Throws MIDIError when the client or the port cannot be made.
  explicit MIDISyncInput(MIDISystem& system);
  ~MIDISyncInput();
  MIDISyncInput(const MIDISyncInput&) = delete;
  MIDISyncInput& operator=(const MIDISyncInput&) = delete;

  std::vector<Source> sources() const;
  // Disconnects any source, then connects the source with this id: only a
  // source whose own client and port names give that id, so a reading never
  // comes from another program's port that happens to share a number. No id
  // switches the input off. False when nothing is connected.
  bool connect(std::optional<int32_t> sourceID);
  std::optional<std::string> sourceName() const;

  SPSCRing<MTCObservation> observations{observationCapacity, MTCObservation{}};
  int64_t messagesReceived() const { return messages_.load(); }
  int64_t droppedObservations() const { return dropped_.load(); }
  struct ReaderStatus {
    int64_t sequences = 0, errors = 0, jumps = 0;
    bool operator==(const ReaderStatus&) const = default;
  };
  ReaderStatus readerStatus() const;

 private:
  void receive(const MIDIEventList& list) noexcept;
  void finishSysex(uint64_t hostTime) noexcept;
  void store(uint32_t byte) noexcept;
  void queue(const std::optional<MTCObservation>& observation) noexcept;

  MIDISystem& system_;
  std::unique_ptr<MIDIClient> client_;
  MIDIPortRef port_ = 0;
  MIDIEndpointRef connected_ = 0;
  mutable std::mutex nameLock_;  // main side only
  std::optional<std::string> sourceName_;

  // Receive thread.
  MTCReader reader_;
  std::array<uint8_t, 16> sysex_{};
  int sysexCount_ = 0;
  int pendingSysexBytes_ = 0;
  bool pendingSysexEnds_ = false;

  std::atomic<int64_t> messages_{0};
  std::atomic<int64_t> dropped_{0};
  std::atomic<int64_t> sequences_{0};
  std::atomic<int64_t> errors_{0};
  std::atomic<int64_t> jumps_{0};
};

}  // namespace tavrin
