#pragma once

#include <string>
#include <utility>

#include "TavrinCore/realtime/RealtimeScope.h"

namespace tavrin::test {

// What the realtime guard saw on threads inside a RealtimeScope:
// - allocations: malloc, calloc, realloc, free, aligned allocation (and so
//   every operator new and delete);
// - locks: mutex lock, try-lock and timed lock, reader-writer locks in every
//   form, spin locks and semaphore waits;
// - waits: condition-variable waits and every sleep (sleep, usleep,
//   nanosleep, clock_nanosleep);
// - fileCalls: open, read, write, close and the stat family;
// - output: stdio streams opened, written or flushed (fopen, fprintf,
//   fwrite, puts …), and so also iostreams over stdio.
struct RealtimeViolations {
  long allocations = 0;
  long locks = 0;
  long waits = 0;
  long fileCalls = 0;
  long output = 0;
  std::string first;  // the first call seen, for the failure message
  long total() const { return allocations + locks + waits + fileCalls + output; }
  // Everything but allocation, for code that may allocate in a library on a
  // thread that is allowed to, yet must never block or touch files.
  long blocking() const { return locks + waits + fileCalls + output; }
};

// Returns what was seen since the last call and starts counting afresh.
// Every test fails by itself when a violation is left unclaimed at its end,
// so only tests that provoke one on purpose call this.
RealtimeViolations takeRealtimeViolations();

// "3 allocations, 1 lock … (first: free)", for failure messages.
std::string describe(const RealtimeViolations& violations);

// Runs `work` as the render thread would, inside a RealtimeScope, and gives
// back what it returns; checks on the result run after the scope closes.
template <class Work>
decltype(auto) inRealtime(Work&& work) {
  RealtimeScope scope;
  return std::forward<Work>(work)();
}

}  // namespace tavrin::test
