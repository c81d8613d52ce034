#include "TavrinCore/platform/HostClock.h"

#include <time.h>

namespace tavrin {

int64_t SystemHostClock::nowNanos() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

SystemHostClock& SystemHostClock::shared() {
  // Never destroyed: threads that live to the process's end (the shared MIDI
  // loopback's delivery) still read it while statics are torn down.
  static SystemHostClock* const clock = new SystemHostClock();
  return *clock;
}

SystemClock& SystemClock::shared() {
  static SystemClock clock;
  return clock;
}

}  // namespace tavrin
