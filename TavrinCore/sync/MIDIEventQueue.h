#pragma once

#include <chrono>
#include <cstdint>

#include "TavrinCore/platform/Semaphore.h"
#include "TavrinCore/realtime/SPSCRing.h"
#include "TavrinCore/sync/SyncEvent.h"

namespace tavrin {

// The stamped MIDI events the render thread hands to the MIDI sender thread,
// and the wake that tells the sender something arrived. The render thread
// pushes and signals once per callback that queued events; it never waits.
// The sender wakes on the signal or on its own timer.
class MIDIEventQueue {
 public:
  static constexpr int64_t capacity = 4096;

  MIDIEventQueue() : ring_(capacity, StampedSyncEvent{}), wake_(0) {}
  MIDIEventQueue(const MIDIEventQueue&) = delete;
  MIDIEventQueue& operator=(const MIDIEventQueue&) = delete;

  // Render thread: no allocation, no locks. False when the ring holds 4,096
  // unread events: the event is dropped.
  bool push(const StampedSyncEvent& event) noexcept { return ring_.push(event); }
  // Render thread: wakes the sender without blocking.
  void signal() noexcept { wake_.signal(); }

  // Sender thread.
  std::optional<StampedSyncEvent> pop() noexcept { return ring_.pop(); }
  // Sender thread: true when woken by a signal, false when the time ran out.
  bool wait(std::chrono::nanoseconds timeout) { return wake_.wait(timeout); }
  // Sender thread: takes a pending signal without waiting.
  bool tryTake() noexcept { return wake_.tryTake(); }

  int64_t count() const noexcept { return ring_.count(); }

 private:
  SPSCRing<StampedSyncEvent> ring_;
  Semaphore wake_;
};

}  // namespace tavrin
