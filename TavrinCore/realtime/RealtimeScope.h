#pragma once

namespace tavrin {

// Marks the current thread as running realtime code (the render callback and
// everything it calls). Costs one thread-local increment; test builds watch
// allocation, locking and file calls made while a scope is open.
class RealtimeScope {
 public:
  RealtimeScope() noexcept { ++depth_; }
  ~RealtimeScope() { --depth_; }
  RealtimeScope(const RealtimeScope&) = delete;
  RealtimeScope& operator=(const RealtimeScope&) = delete;

  static bool active() noexcept { return depth_ > 0; }

 private:
  // Constant-initialised, so access needs no TLS wrapper call.
  static inline constinit thread_local int depth_ = 0;
};

}  // namespace tavrin
