#pragma once

// Shared between the guard's bookkeeping and its interposed C functions. It
// includes nothing, so the interposers can be defined without the C library's
// own declarations of the functions they replace.
// Sanitizer builds see allocation through the runtime's malloc hooks; other
// builds interpose malloc itself.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVRIN_GUARD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TAVRIN_GUARD_SANITIZER 1
#endif
#endif

namespace tavrin::test::guard {

enum class Kind : int { allocation, lock, wait, file, output };

// Counts one call of `what` when the calling thread is inside a
// RealtimeScope and the guard is not doing its own bookkeeping.
void note(Kind kind, const char* what) noexcept;

// While one lives on a thread, that thread's calls are not counted: the
// guard's own work (finding a real function, reporting) is not the code's.
class Quiet {
 public:
  Quiet() noexcept;
  ~Quiet();
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;
};

}  // namespace tavrin::test::guard
