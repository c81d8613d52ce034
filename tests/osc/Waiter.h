#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tavrin::test {

// Waits for something another thread does (a datagram arriving). The bound
// is generous: it only runs out when something is broken, never because the
// machine is slow.
class Waiter {
 public:
  static constexpr auto kBound = std::chrono::seconds(20);

  template <class F>
  void update(F&& f) {
    {
      std::lock_guard lock(m_);
      f();
    }
    cv_.notify_all();
  }
  bool waitFor(const std::function<bool()>& done) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, kBound, done);
  }
  // One step of a bounded retry loop (resending into a port that is still
  // opening); the loop's step count gives the overall bound.
  bool waitStep(const std::function<bool()>& done) {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::milliseconds(100), done);
  }
  std::mutex& mutex() { return m_; }

 private:
  std::mutex m_;
  std::condition_variable cv_;
};

}  // namespace tavrin::test
