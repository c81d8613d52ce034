#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TavrinCore/midi/MIDIControlEvent.h"
#include "TavrinCore/midi/MIDIControlSource.h"
#include "TavrinCore/midi/MIDISourceTraffic.h"
#include "TavrinCore/midi/MacMIDIPrefs.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/midi/MIDISentLog.h"
#include "TavrinCore/platform/midi/MIDISystem.h"

namespace tavrin {

// Listens to this computer's MIDI sources for control: one client, one input
// port connected to every source the control plan marks as listened, note,
// controller and program messages turned into MIDIControlEvents, echoes of
// what we sent ourselves dropped, traffic counted per source. Follows the MIDI
// setup: when devices come or go it connects anew (on the main queue).
//
// Threads: everything but the receive path runs on the main thread. The
// receive path runs on the MIDI system's receive thread; it touches the
// names, the echo-checked set and the counts only under one mutex, held for
// look-ups and updates alone, and calls onEvents there (the owner moves the
// events to the main thread).
class MIDIControlInput {
 public:
  using Events = std::vector<MIDIControlEvent>;

  // Throws MIDIError ("MIDIClientCreate", "MIDIInputPortCreate").
  MIDIControlInput(MIDISystem& system, MainQueue& mainQueue, const std::string& clientName);
  ~MIDIControlInput();
  MIDIControlInput(const MIDIControlInput&) = delete;
  MIDIControlInput& operator=(const MIDIControlInput&) = delete;

  // Set by the owner before start (main thread).
  // Which sources share a device with one of our outputs: unique id -> role.
  std::function<std::map<int32_t, std::string>()> sharingOutputs;
  MacMIDIPrefs prefs;
  // What our sync output sent; none disables echo dropping. Must outlive the
  // input or be cleared (setEchoLog(nullptr)) first.
  void setEchoLog(MIDISentLog* log) { echoLog_.store(log); }
  // Receive thread: each non-empty batch of parsed events.
  std::function<void(const Events&)> onEvents;
  // Main thread: the connected sources after a reconnect or a changed setup.
  std::function<void(const std::vector<MIDISourceName>&)> onSourcesChanged;
  // Main thread: lines for the engine log.
  std::function<void(const std::string&)> onLog;

  // Stores the excluded ids, connects and returns the connected sources.
  // Sources of our own clients are never listened to, whatever their names.
  std::vector<MIDISourceName> start(std::set<int32_t> excluding);
  // Disconnects everything; plan, echo-checked set and counts stay.
  void stop();
  // While running: connects anew and always reports the sources.
  void reconnect();

  const std::vector<MIDISourceName>& connectedSources() const { return lastSources_; }
  const std::vector<MIDIControlSource>& plan() const { return plan_; }
  const std::set<int32_t>& excluded() const { return excluded_; }
  bool isRunning() const { return running_; }
  int64_t messagesReceived() const { return messagesReceived_.load(); }
  int64_t echoesDropped() const { return echoesDropped_.load(); }
  // Every source heard since creation, busiest first (then by id).
  std::vector<MIDISourceTraffic> traffic() const;

  // The unique id of an endpoint; 0 for 0 and for an endpoint that is gone.
  static int32_t uniqueID(const MIDISystem& system, MIDIEndpointRef endpoint);
  // The sources the system lists, in its order.
  static std::vector<MIDISourceName> allSources(const MIDISystem& system);
  // Unique ids of the sources of the device (sequencer client) an endpoint
  // belongs to.
  static std::set<int32_t> sourceIDs(const MIDISystem& system, MIDIEndpointRef sharingDeviceWith);
  // For each (endpoint, role) in order, the sources of its device not yet
  // named get that role.
  static std::map<int32_t, std::string> sourcesSharingDevices(
      const MIDISystem& system,
      const std::vector<std::pair<MIDIEndpointRef, std::string>>& outputs);
  // The plan over sources known by id and name only.
  static std::vector<MIDIControlSource> plan(const std::vector<MIDISourceName>& sources,
                                             const std::set<int32_t>& own,
                                             const std::map<int32_t, std::string>& sharing,
                                             const MacMIDIPrefs& prefs);

  // Receive thread: one list of packets from one source.
  void receive(const MIDIEventList& list);

 private:
  struct Counts {
    int64_t total = 0;
    std::map<uint16_t, int64_t> byMessage;
  };

  std::vector<MIDISourceName> connect();
  void setupChanged();

  MIDISystem& system_;
  MainQueue& mainQueue_;
  std::unique_ptr<MIDIClient> client_;
  MIDIPortRef port_ = 0;
  std::vector<MIDIEndpointRef> connected_;
  std::set<int32_t> excluded_;
  std::vector<MIDIControlSource> plan_;
  bool running_ = false;
  std::vector<MIDISourceName> lastSources_;
  // The device each listened id was last connected from.
  std::map<int32_t, int> lastDevice_;
  // Ids that came back on another device: checked for echoes from then on.
  std::set<int32_t> moved_;
  std::atomic<MIDISentLog*> echoLog_{nullptr};
  std::atomic<int64_t> messagesReceived_{0};
  std::atomic<int64_t> echoesDropped_{0};
  mutable std::mutex namesLock_;
  std::map<int32_t, std::string> names_;
  std::set<int32_t> echoChecked_;
  std::map<int32_t, Counts> counts_;
  // Lets queued setup-change work know the input is gone.
  std::shared_ptr<MIDIControlInput*> alive_;
};

}  // namespace tavrin
