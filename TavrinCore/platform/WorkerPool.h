#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TavrinCore/platform/Thread.h"

namespace tavrin {

// A bounded set of worker threads for work that can run side by side. Tasks
// start in the order given, as threads come free. The destructor lets the
// queued tasks run and stops the threads.
class WorkerPool {
 public:
  // `threads` of at least 1, named "<label> <n>".
  WorkerPool(std::string label, size_t threads, ThreadPriority priority = ThreadPriority::normal);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The cores of this machine less `spare`, at least 1.
  static size_t coresLess(size_t spare);

  size_t threadCount() const { return threads_.size(); }

  // Runs body(0) … body(count − 1) on the pool, starting them in index order,
  // and returns when every one has returned. Never call it from a pool
  // thread. The bodies catch their own errors.
  void forEach(size_t count, const std::function<void(size_t)>& body);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tavrin
