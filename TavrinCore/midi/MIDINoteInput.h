#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/midi/MIDINoteEvent.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/midi/MIDISystem.h"

namespace tavrin {

// Listens to a MIDI keyboard for notes and the sustain pedal, for the keyboard
// sound and chord entry: its own client and input port, connected to one
// chosen source or to every source. It does not tell sources apart.
//
// Threads: connect and reconnect on the main thread; the receive path on the
// MIDI system's receive thread, where it only counts, parses and calls
// onEvents.
class MIDINoteInput {
 public:
  static constexpr int32_t everySource = -1;

  // Throws MIDIError ("MIDIClientCreate", "MIDIInputPortCreate").
  MIDINoteInput(MIDISystem& system, MainQueue& mainQueue);
  ~MIDINoteInput();
  MIDINoteInput(const MIDINoteInput&) = delete;
  MIDINoteInput& operator=(const MIDINoteInput&) = delete;

  // Receive thread: each non-empty batch.
  std::function<void(const std::vector<MIDINoteEvent>&)> onEvents;

  // 0: nothing; everySource; else a source's unique id. Returns what
  // reconnect() returns.
  std::optional<std::string> connect(int32_t selection);
  // Connects anew with the stored selection: "Every source (N)", the one
  // source's name, or none when nothing could be connected.
  std::optional<std::string> reconnect();

  bool isConnected() const { return !connected_.empty(); }
  int32_t selection() const { return selection_; }
  int64_t messagesReceived() const { return messagesReceived_.load(); }

  // Receive thread.
  void receive(const MIDIEventList& list);

 private:
  MIDISystem& system_;
  MainQueue& mainQueue_;
  std::unique_ptr<MIDIClient> client_;
  MIDIPortRef port_ = 0;
  std::vector<MIDIEndpointRef> connected_;
  int32_t selection_ = 0;
  std::atomic<int64_t> messagesReceived_{0};
  std::shared_ptr<MIDINoteInput*> alive_;
};

}  // namespace tavrin
