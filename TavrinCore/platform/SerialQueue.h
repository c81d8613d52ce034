#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "TavrinCore/platform/Thread.h"

namespace tavrin {

// A cancellation flag shared by a queued job and whoever queued it. Long jobs
// look at it between steps and stop early.
class CancelToken {
 public:
  CancelToken() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  void cancel() const { flag_->store(true, std::memory_order_release); }
  bool isCancelled() const { return flag_->load(std::memory_order_acquire); }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

// One worker thread running jobs one after another in the order given. Jobs
// cancelled before they start are skipped. The destructor cancels what has
// not started, waits for the running job and stops the thread.
class SerialQueue {
 public:
  using Job = std::function<void(const CancelToken&)>;

  explicit SerialQueue(std::string label, ThreadPriority priority = ThreadPriority::normal);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  CancelToken async(Job job);
  CancelToken async(std::function<void()> job);
  // Runs a job and waits for it (never call from the queue's own thread).
  void sync(std::function<void()> job);
  // Blocks until every job queued so far has run or been skipped.
  void waitUntilIdle();
  // Cancels every job queued so far (the running one sees its token set).
  void cancelAll();

  const std::string& label() const { return label_; }

 private:
  struct Entry {
    Job job;
    CancelToken token;
  };
  void run();

  std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Entry> jobs_;
  std::optional<CancelToken> running_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tavrin
