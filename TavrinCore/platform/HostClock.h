#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tavrin {

// Monotonic host time in nanoseconds (timebase 1/1). Everything whose rules
// are about time takes a HostClock&, so tests can drive it by hand.
class HostClock {
 public:
  virtual ~HostClock() = default;
  virtual int64_t nowNanos() const = 0;
  double nowSeconds() const { return static_cast<double>(nowNanos()) * 1e-9; }
};

// CLOCK_MONOTONIC.
class SystemHostClock final : public HostClock {
 public:
  int64_t nowNanos() const override;
  static SystemHostClock& shared();
};

// A clock that moves only when told to. Safe to read from any thread.
class ManualHostClock final : public HostClock {
 public:
  explicit ManualHostClock(int64_t startNanos = 0) : now_(startNanos) {}
  int64_t nowNanos() const override { return now_.load(std::memory_order_acquire); }
  void setNanos(int64_t nanos) { now_.store(nanos, std::memory_order_release); }
  void advanceNanos(int64_t nanos) { now_.fetch_add(nanos, std::memory_order_acq_rel); }
  void advanceSeconds(double seconds) { advanceNanos(static_cast<int64_t>(seconds * 1e9)); }

 private:
  std::atomic<int64_t> now_;
};

// Wall-clock time (dates in file names and logs).
class Clock {
 public:
  using TimePoint = std::chrono::system_clock::time_point;
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::system_clock::now(); }
  static SystemClock& shared();
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(TimePoint start = TimePoint{}) : now_(start) {}
  TimePoint now() const override { return now_; }
  void set(TimePoint t) { now_ = t; }
  void advance(std::chrono::system_clock::duration d) { now_ += d; }

 private:
  TimePoint now_;
};

}  // namespace tavrin
