#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/sync/MIDISyncOutput.h"
#include "TavrinCore/sync/SyncOutSettings.h"
#include "TavrinCore/transport/SyncOutScheduler.h"
#include "TavrinCore/transport/TransportRenderer.h"

namespace tavrin {

// Puts the MIDI the render thread schedules onto the wire: a thread of its
// own ("Tavrin MIDI sender", highest priority) drains the renderer's ring of
// stamped events, sends the sync stream to the sync places and the markers'
// MIDI to their named ports or the actions destination, and counts what it
// did. It also holds the scheduler settings in force, the port slots marker
// actions address by name, and sends the panic to every MIDI output in use.
//
// Threads: made, started, stopped and asked on the main thread; the loop
// runs on the sender thread. The lock guards settings, slots, counters and
// the actions destination and is never held across a MIDI call or callback.
class SyncOut {
 public:
  static constexpr int maxPortSlots = 15;
  static constexpr uint8_t unresolvedSlot = 255;
  static constexpr size_t batchCapacity = 1024;

  struct PortStatus {
    std::string name;
    bool found = false;
    int64_t sent = 0;
    bool operator==(const PortStatus&) const = default;
  };

  struct Status {
    SyncOutScheduler::Status scheduler;
    int64_t tapBufferFrames = 0;
    double lookaheadMs = 0;
    std::optional<double> leadMs;
    double presentationLatencyMs = 0;
    double clockRatioPpm = 0;
    std::optional<double> minLeadMs;
    int64_t lateLocates = 0;
    std::optional<std::string> destinationName;
    bool destinationFound = true;
    int64_t packetsSent = 0;
    int64_t failedSends = 0;
    int64_t windows = 0;
    std::optional<std::string> actionsDestinationName;
    bool actionsDestinationFound = true;
    std::vector<PortStatus> ports;
    int64_t missedPortEvents = 0;
    bool operator==(const Status&) const = default;
  };

  // Without a MIDI output (the system could not be set up) the sender still
  // empties the ring and sends nothing.
  SyncOut(MIDISyncOutput* midi, const HostClock& clock);
  ~SyncOut();
  SyncOut(const SyncOut&) = delete;
  SyncOut& operator=(const SyncOut&) = delete;

  // Stops a running sender first.
  void start(TransportRenderer& renderer);
  // Wakes the sender and waits for its thread to end.
  void stop();
  bool isRunning() const { return thread_.joinable(); }

  // Calls onSettingsChanged (outside the lock) only when they changed.
  void update(const SyncOutSettings& settings);
  SyncOutSettings currentSettings() const;
  std::function<void(const SyncOutSettings&)> onSettingsChanged;
  std::atomic<double> presentationLatencySeconds{0};
  std::atomic<double> nominalSampleRate{0};

  // The slot (1 … 15) of a port name, blanks and case ignored; 255 when all
  // are taken.
  uint8_t slot(std::string_view portName);
  // Chooses where markers' MIDI without a port name goes; the display name
  // found, or none.
  std::optional<std::string> selectActionsDestination(int32_t id, const std::string& name);
  // Resolves port names and the actions destination again after a MIDI setup
  // change.
  void refreshPorts();
  // The actions endpoint, then every port endpoint not already listed.
  std::vector<MIDIEndpointRef> actionEndpoints() const;
  // Each MIDI output in use gets the messages once.
  void panicNow(const std::vector<std::vector<uint8_t>>& messages);

  Status readStatus() const;
  void resetStatistics();

  // Sender thread (and tests without the thread): takes at most 1,024 events
  // from the ring, routes and sends them. False when none were waiting.
  bool drainOnce(MIDIEventQueue& queue);

 private:
  void loop();

  MIDISyncOutput* midi_;
  const HostClock& clock_;
  mutable std::mutex lock_;
  Status status_;
  SyncOutSettings settings_;
  TransportRenderer* renderer_ = nullptr;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::vector<StampedSyncEvent> batch_;
  std::vector<StampedSyncEvent> routed_;
  std::vector<StampedSyncEvent> group_;
  std::vector<std::string> portNames_;
  std::array<MIDIEndpointRef, 16> portEndpoints_{};
  std::array<int64_t, 16> portSent_{};
  int64_t missedPortEvents_ = 0;
  MIDIEndpointRef actionsEndpoint_ = 0;
  int32_t actionsID_ = 0;
  std::optional<std::string> actionsName_;
  int64_t lateLocatesAtReset_ = 0;
};

}  // namespace tavrin
