#pragma once

#include <semaphore.h>

#include <chrono>

namespace tavrin {

// A counting semaphore for waking a high-priority thread from the render
// thread: signal() is one sem_post (no allocation, no lock, safe even from a
// signal handler), so the render callback may call it; only the woken thread
// waits. Timed waits run against the monotonic clock, so a change of the
// wall clock neither shortens nor stretches them.
class Semaphore {
 public:
  explicit Semaphore(unsigned initial = 0);
  ~Semaphore();
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Render thread safe.
  void signal() noexcept;
  // Takes one signal without waiting; false when none is pending.
  bool tryTake() noexcept;
  // Waits for a signal at most `timeout`; true when one was taken.
  bool wait(std::chrono::nanoseconds timeout) noexcept;
  // Waits until a signal comes.
  void take() noexcept;

 private:
  sem_t sem_;
};

}  // namespace tavrin
