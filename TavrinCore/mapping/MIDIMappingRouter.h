#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "TavrinCore/commands/CommandDispatcher.h"
#include "TavrinCore/mapping/MappingResolution.h"
#include "TavrinCore/midi/MIDIControlEvent.h"
#include "TavrinCore/midi/MIDITrigger.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/Published.h"

namespace tavrin {

// Turns batches of MIDI control events (already on the main thread) into
// commands: feeds a MIDI learn in progress, or asks the resolution what each
// event runs and has the dispatcher carry it out on the MIDI route. Remembers
// every controller's last value so press and latching triggers can be
// judged, drops events that arrive while a MIDI-routed command runs, and
// publishes the last event and an activity count at most once per interval.
// Main thread only; time comes from the clock and delayed work from the queue.
class MIDIMappingRouter {
 public:
  struct ControllerKey {
    int32_t sourceID = 0;
    std::string sourceName;  // only when the id is 0
    int channel = 1;
    int controller = 0;
    bool operator==(const ControllerKey&) const = default;
  };
  struct ControllerKeyHash {
    size_t operator()(const ControllerKey& k) const;
  };

  MIDIMappingRouter(MappingResolution resolution, CommandDispatcher& dispatcher, MainQueue& queue,
                    const HostClock& clock);
  ~MIDIMappingRouter();

  void setResolution(MappingResolution resolution) { resolution_ = std::move(resolution); }
  const MappingResolution& resolution() const { return resolution_; }

  // Handles the events in order; returns the invocations carried out.
  std::vector<CommandInvocation> handle(const std::vector<MIDIControlEvent>& events);

  void learn(const CommandID& command, std::optional<bool> anyProgram,
             std::function<void(const MIDITrigger&)> onLearned);
  void cancelLearning();
  void forgetControllers() { values_.clear(); }

  std::optional<int> lastValue(int controller, int channel, int32_t sourceID,
                               const std::string& sourceName) const;
  std::optional<int> lastHeard(int controller, int channel, int32_t sourceID,
                               const std::string& sourceName) const;

  int64_t eventsReceived() const { return eventsReceived_; }
  int64_t performedCount() const { return performedCount_; }
  int64_t droppedWhileBusy() const { return droppedWhileBusy_; }

  Published<bool> isLearning{false};
  Published<bool> monitoring{false};
  Published<std::optional<CommandID>> learningCommand;
  Published<std::optional<MIDIControlEvent>> lastEvent;
  Published<int64_t> activity{0};

  double publishInterval = 0.05;
  double learnHold = 0.06;

 private:
  struct Pending {
    ControllerKey key;
    MIDITrigger trigger;
    int value = 0;
    double at = 0;
  };
  struct Learning {
    CommandID command;
    bool anyProgram = false;
    bool fader = false;
    std::function<void(const MIDITrigger&)> onLearned;
    std::unordered_map<ControllerKey, int, ControllerKeyHash> anchors;
    std::optional<Pending> pending;
    std::unordered_set<ControllerKey, ControllerKeyHash> chatter;
  };

  double now() const;
  std::vector<CommandInvocation> process(const MIDIControlEvent& event);
  void feedLearn(const MIDIControlEvent& event, std::optional<int> previous,
                 std::optional<int> heard);
  void takePendingIfHeld();
  // By value: the trigger may live in the learn this ends.
  void endLearn(MIDITrigger trigger);
  void requestPublication();
  void publish(double at);

  MappingResolution resolution_;
  CommandDispatcher& dispatcher_;
  MainQueue& queue_;
  const HostClock& clock_;
  int64_t eventsReceived_ = 0;
  int64_t performedCount_ = 0;
  int64_t droppedWhileBusy_ = 0;
  int depth_ = 0;
  std::optional<Learning> learning_;
  std::unordered_map<ControllerKey, int, ControllerKeyHash> values_;
  std::unordered_map<ControllerKey, int, ControllerKeyHash> heard_;
  std::optional<MIDIControlEvent> pendingEvent_;
  double lastPublish_ = -1e300;
  bool publishScheduled_ = false;
  // Delayed blocks hold this weakly and do nothing once the router is gone.
  std::shared_ptr<MIDIMappingRouter*> self_;
};

}  // namespace tavrin
