#include "TavrinCore/platform/MainQueue.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {
int64_t toNanos(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  return static_cast<int64_t>(std::llround(std::min(seconds, 1e9) * 1e9));
}
}  // namespace

MainQueue::MainQueue(const HostClock& clock) : clock_(clock) {}

MainQueue::TimerId MainQueue::after(double seconds, Job job) {
  std::function<void()> wake;
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    Key key{clock_.nowNanos() + toNanos(seconds), nextOrder_++};
    timers_.emplace(key, Timer{id, std::move(job), 0});
    keys_.emplace(id, key);
    wake = wakeUp_;
  }
  if (wake) wake();
  return id;
}

MainQueue::TimerId MainQueue::every(double intervalSeconds, Job job) {
  std::function<void()> wake;
  TimerId id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    // A zero interval would spin the loop; one millisecond is the floor.
    const int64_t interval = std::max<int64_t>(toNanos(intervalSeconds), 1'000'000);
    Key key{clock_.nowNanos() + interval, nextOrder_++};
    timers_.emplace(key, Timer{id, std::move(job), interval});
    keys_.emplace(id, key);
    wake = wakeUp_;
  }
  if (wake) wake();
  return id;
}

void MainQueue::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  auto it = keys_.find(id);
  if (it == keys_.end()) return;
  timers_.erase(it->second);
  keys_.erase(it);
}

size_t MainQueue::runDue() {
  const int64_t now = clock_.nowNanos();
  size_t ran = 0;
  // Jobs posted while running with a due time not after now run in this pass
  // too, but each repeating timer fires at most once per call.
  for (;;) {
    Timer timer;
    {
      std::lock_guard lock(mutex_);
      if (timers_.empty() || timers_.begin()->first.due > now) break;
      auto first = timers_.begin();
      Key key = first->first;
      timer = std::move(first->second);
      timers_.erase(first);
      if (timer.interval > 0) {
        int64_t next = key.due + timer.interval;
        if (next <= now) next += ((now - next) / timer.interval + 1) * timer.interval;
        Key nextKey{next, nextOrder_++};
        timers_.emplace(nextKey, Timer{timer.id, timer.job, timer.interval});
        keys_[timer.id] = nextKey;
      } else {
        keys_.erase(timer.id);
      }
    }
    timer.job();
    ++ran;
  }
  return ran;
}

std::optional<int64_t> MainQueue::nextDueNanos() const {
  std::lock_guard lock(mutex_);
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.due;
}

bool MainQueue::isEmpty() const {
  std::lock_guard lock(mutex_);
  return timers_.empty();
}

void MainQueue::setWakeUp(std::function<void()> wakeUp) {
  std::lock_guard lock(mutex_);
  wakeUp_ = std::move(wakeUp);
}

void MainQueue::advance(ManualHostClock& clock, double seconds) {
  const int64_t target = clock.nowNanos() + toNanos(seconds);
  runDue();
  for (;;) {
    auto next = nextDueNanos();
    if (!next || *next > target) break;
    if (*next > clock.nowNanos()) clock.setNanos(*next);
    runDue();
  }
  clock.setNanos(target);
  runDue();
}

}  // namespace tavrin
