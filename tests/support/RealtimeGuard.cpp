// Test-only guard: counts allocation, locking, waiting, file and stdio calls
// made on a thread while a RealtimeScope is open. Allocation is watched
// through the sanitizer's malloc hooks in sanitizer builds and by interposing
// malloc otherwise; everything else is interposed in RealtimeInterposers.cpp
// and forwarded to the next definition.
#include "support/RealtimeGuard.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "support/RealtimeGuardHooks.h"

#ifdef TAVRIN_GUARD_SANITIZER
// Declared by the sanitizer runtime (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace tavrin::test::guard {

namespace {

constexpr int kKinds = 5;
std::atomic<long> gCounts[kKinds] = {};
char gFirst[64] = {};
std::atomic<bool> gFirstSet{false};
// The guard's own bookkeeping must not count itself.
constinit thread_local int tQuiet = 0;

}  // namespace

void note(Kind kind, const char* what) noexcept {
  if (tQuiet || !RealtimeScope::active()) return;
  gCounts[static_cast<int>(kind)].fetch_add(1, std::memory_order_relaxed);
  bool expected = false;
  if (gFirstSet.compare_exchange_strong(expected, true)) {
    std::strncpy(gFirst, what, sizeof gFirst - 1);
  }
}

Quiet::Quiet() noexcept {
  ++tQuiet;
}
Quiet::~Quiet() {
  --tQuiet;
}

}  // namespace tavrin::test::guard

namespace tavrin::test {

RealtimeViolations takeRealtimeViolations() {
  using guard::Kind;
  const guard::Quiet quiet;
  auto take = [](Kind k) { return guard::gCounts[static_cast<int>(k)].exchange(0); };
  RealtimeViolations v;
  v.allocations = take(Kind::allocation);
  v.locks = take(Kind::lock);
  v.waits = take(Kind::wait);
  v.fileCalls = take(Kind::file);
  v.output = take(Kind::output);
  if (guard::gFirstSet.load()) v.first = guard::gFirst;
  std::memset(guard::gFirst, 0, sizeof guard::gFirst);
  guard::gFirstSet.store(false);
  return v;
}

std::string describe(const RealtimeViolations& v) {
  return std::to_string(v.allocations) + " allocations, " + std::to_string(v.locks) + " locks, " +
         std::to_string(v.waits) + " waits, " + std::to_string(v.fileCalls) + " file calls, " +
         std::to_string(v.output) + " stdio calls inside a realtime scope (first: " + v.first + ")";
}

}  // namespace tavrin::test

#ifdef TAVRIN_GUARD_SANITIZER
extern "C" {
static void guardMallocHook(const volatile void*, size_t) {
  tavrin::test::guard::note(tavrin::test::guard::Kind::allocation, "malloc");
}
static void guardFreeHook(const volatile void*) {
  tavrin::test::guard::note(tavrin::test::guard::Kind::allocation, "free");
}
__attribute__((constructor)) static void installGuardHooks() {
  __sanitizer_install_malloc_and_free_hooks(guardMallocHook, guardFreeHook);
}
}
#endif
