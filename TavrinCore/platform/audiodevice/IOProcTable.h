#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "TavrinCore/platform/audiodevice/AudioTypes.h"

namespace tavrin::audiodevice {

// The IO procedures registered on one device, up to eight, addressed by ids
// from 1. The device serialises create, start, stop and destroy under its own
// lock; its IO thread calls run() once per cycle.
class IOProcTable {
 public:
  static constexpr int kSlots = 8;

  // -ENOSPC when all slots are taken.
  int32_t create(IOProc proc, int& procID);
  // -EINVAL for an id that names no procedure.
  int32_t start(int procID);
  // Returns once a cycle under way has left the procedures, so the caller
  // may free what they use. -EINVAL for an unknown id.
  int32_t stop(int procID);
  int32_t destroy(int procID);
  // Stops every procedure (the device went away).
  void stopAll();
  bool anyRunning() const;

  // IO thread: no allocation, no locks. Calls every running procedure.
  void run(const AudioBufferList* input, AudioBufferList* output, const AudioTimeStamp& time,
           uint32_t frames);

 private:
  struct Slot {
    IOProc proc;
    bool created = false;
    std::atomic<bool> running{false};
  };
  Slot* find(int procID);

  std::array<Slot, kSlots> slots_;
  // Sequentially consistent with `running`: a stop that sees no cycle under
  // way is seen by every later cycle.
  std::atomic<bool> inCycle_{false};
};

}  // namespace tavrin::audiodevice
