#include "TavrinCore/platform/audiodevice/IOProcTable.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace tavrin::audiodevice {

IOProcTable::Slot* IOProcTable::find(int procID) {
  if (procID < 1 || procID > kSlots) return nullptr;
  Slot& slot = slots_[static_cast<size_t>(procID - 1)];
  return slot.created ? &slot : nullptr;
}

int32_t IOProcTable::create(IOProc proc, int& procID) {
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    if (slot.created) continue;
    slot.proc = std::move(proc);
    slot.created = true;
    procID = i + 1;
    return kOK;
  }
  return -ENOSPC;
}

int32_t IOProcTable::start(int procID) {
  Slot* slot = find(procID);
  if (!slot) return -EINVAL;
  slot->running = true;
  return kOK;
}

int32_t IOProcTable::stop(int procID) {
  Slot* slot = find(procID);
  if (!slot) return -EINVAL;
  slot->running = false;
  // A cycle already under way may still be calling it: wait it out.
  while (inCycle_.load()) std::this_thread::yield();
  return kOK;
}

int32_t IOProcTable::destroy(int procID) {
  if (stop(procID) != kOK) return -EINVAL;
  Slot& slot = slots_[static_cast<size_t>(procID - 1)];
  slot.proc = nullptr;
  slot.created = false;
  return kOK;
}

void IOProcTable::stopAll() {
  for (auto& slot : slots_) slot.running = false;
  while (inCycle_.load()) std::this_thread::yield();
}

bool IOProcTable::anyRunning() const {
  return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.running.load(); });
}

void IOProcTable::run(const AudioBufferList* input, AudioBufferList* output,
                      const AudioTimeStamp& time, uint32_t frames) {
  inCycle_ = true;
  for (auto& slot : slots_)
    if (slot.running.load()) slot.proc(input, output, time, frames);
  inCycle_ = false;
}

}  // namespace tavrin::audiodevice
