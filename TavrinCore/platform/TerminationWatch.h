#pragma once

#include <functional>
#include <thread>

namespace tavrin {

// The termination signal (SIGTERM: logout, shutdown, a service manager)
// ends the show in order instead of cutting it: SIGTERM is blocked in every
// thread, and one thread of its own takes it from a signal descriptor. It
// then runs the actions below: the first step must be quick and safe from
// any thread (removing a file), the second hands the orderly quit to the
// main thread (which flushes pending saves), and if the process is still
// there after the grace time, it ends at once with status 0 — a main thread
// that hangs must not keep a machine from shutting down.
class TerminationWatch {
 public:
  struct Actions {
    std::function<void()> first;
    std::function<void()> postQuit;
    // Ends the process without exit handlers; tests replace it.
    std::function<void()> endNow;
    double graceSeconds = 3.0;
  };

  // Blocks SIGTERM in the calling thread. Call it first thing in main, before
  // any thread starts, so every later thread inherits the block and the
  // signal can only arrive at the watch.
  static void blockInThisThread();

  // Starts the watch thread. Throws Error when the signal descriptor or its
  // wake-up pipe cannot be made.
  explicit TerminationWatch(Actions actions);
  ~TerminationWatch();
  TerminationWatch(const TerminationWatch&) = delete;
  TerminationWatch& operator=(const TerminationWatch&) = delete;

 private:
  void run();

  Actions actions_;
  int signalFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace tavrin
