#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "TavrinCore/platform/HostClock.h"

namespace tavrin {

// The main thread's queue of work: now, after a delay, and repeating timers.
// Time comes from the HostClock given, so tests drive it by hand (advance());
// the application binds it to its event loop through the wake-up hook.
// Jobs run only inside runDue(), on the thread that calls it; posting and
// cancelling are safe from any thread.
class MainQueue {
 public:
  using Job = std::function<void()>;
  using TimerId = uint64_t;

  explicit MainQueue(const HostClock& clock);
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  TimerId post(Job job) { return after(0.0, std::move(job)); }
  TimerId after(double seconds, Job job);
  // Fires every interval seconds, first after one interval. A timer that fell
  // behind fires once and keeps its phase, skipping the ticks it missed.
  TimerId every(double intervalSeconds, Job job);
  void cancel(TimerId id);

  // Runs every job due at the clock's present time, in the order of their
  // due times (then of posting). Returns how many ran.
  size_t runDue();
  std::optional<int64_t> nextDueNanos() const;
  bool isEmpty() const;

  // Called (from any thread) whenever a job is posted, so the host event loop
  // knows to look at nextDueNanos() again.
  void setWakeUp(std::function<void()> wakeUp);

  // Tests: moves a manual clock forward by seconds, stopping at every due time
  // on the way so each job runs at its exact moment.
  void advance(ManualHostClock& clock, double seconds);

 private:
  struct Key {
    int64_t due;
    uint64_t order;
    bool operator<(const Key& o) const { return due != o.due ? due < o.due : order < o.order; }
  };
  struct Timer {
    TimerId id;
    Job job;
    int64_t interval;  // 0 for one-shot
  };

  const HostClock& clock_;
  mutable std::mutex mutex_;
  std::map<Key, Timer> timers_;
  std::map<TimerId, Key> keys_;
  uint64_t nextOrder_ = 0;
  TimerId nextId_ = 1;
  std::function<void()> wakeUp_;
};

}  // namespace tavrin
