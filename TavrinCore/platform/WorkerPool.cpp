#include "TavrinCore/platform/WorkerPool.h"

#include <algorithm>

namespace tavrin {

WorkerPool::WorkerPool(std::string label, size_t threads, ThreadPriority priority) {
  threads = std::max<size_t>(threads, 1);
  for (size_t i = 0; i < threads; ++i)
    threads_.push_back(
        startThread(label + " " + std::to_string(i + 1), priority, [this] { run(); }));
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

size_t WorkerPool::coresLess(size_t spare) {
  const size_t cores = std::thread::hardware_concurrency();
  return cores > spare ? cores - spare : 1;
}

void WorkerPool::forEach(size_t count, const std::function<void(size_t)>& body) {
  if (count == 0) return;
  std::mutex doneMutex;
  std::condition_variable doneWake;
  size_t left = count;
  {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < count; ++i)
      tasks_.push_back([&, i] {
        body(i);
        std::lock_guard doneLock(doneMutex);
        if (--left == 0) doneWake.notify_all();
      });
  }
  wake_.notify_all();
  std::unique_lock doneLock(doneMutex);
  doneWake.wait(doneLock, [&] { return left == 0; });
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

}  // namespace tavrin
