#include "TavrinCore/platform/SerialQueue.h"

#include <future>

namespace tavrin {

SerialQueue::SerialQueue(std::string label, ThreadPriority priority) : label_(std::move(label)) {
  thread_ = startThread(label_, priority, [this] { run(); });
}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& entry : jobs_) entry.token.cancel();
    jobs_.clear();
    if (running_) running_->cancel();
  }
  wake_.notify_all();
  thread_.join();
}

CancelToken SerialQueue::async(Job job) {
  CancelToken token;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      token.cancel();
      return token;
    }
    jobs_.push_back({std::move(job), token});
  }
  wake_.notify_one();
  return token;
}

CancelToken SerialQueue::async(std::function<void()> job) {
  return async(Job([job = std::move(job)](const CancelToken&) { job(); }));
}

void SerialQueue::sync(std::function<void()> job) {
  std::promise<void> done;
  auto future = done.get_future();
  async(Job([&](const CancelToken&) {
    try {
      job();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  }));
  future.get();
}

void SerialQueue::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
}

void SerialQueue::cancelAll() {
  std::lock_guard lock(mutex_);
  for (auto& entry : jobs_) entry.token.cancel();
  if (running_) running_->cancel();
}

void SerialQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty() && stopping_) return;
    Entry entry = std::move(jobs_.front());
    jobs_.pop_front();
    if (!entry.token.isCancelled()) {
      running_ = entry.token;
      lock.unlock();
      entry.job(entry.token);
      entry = {};  // release captures off the lock
      lock.lock();
      running_.reset();
    }
    if (jobs_.empty()) idle_.notify_all();
  }
}

}  // namespace tavrin
