#pragma once

#include <string>

namespace tavrin::test {

// What the realtime guard saw on threads inside a RealtimeScope: calls to
// malloc/free/calloc/realloc (or operator new/delete), pthread_mutex_lock,
// sem_wait and the file calls (open, read, write, fopen …).
struct RealtimeViolations {
  long allocations = 0;
  long locks = 0;
  long fileCalls = 0;
  std::string first;  // the first call seen, for the failure message
  long total() const { return allocations + locks + fileCalls; }
};

// Returns what was seen since the last call and starts counting afresh.
// Every test fails by itself when a violation is left unclaimed at its end,
// so only tests that provoke one on purpose call this.
RealtimeViolations takeRealtimeViolations();

}  // namespace tavrin::test
