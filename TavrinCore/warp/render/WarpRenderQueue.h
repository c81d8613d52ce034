#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/Published.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/warp/WarpPlan.h"

namespace tavrin {

class SerialQueue;
class WorkerPool;
struct Song;

// Set by the main thread, read by the worker: whether the running job is to
// stop at its next block.
class WarpCancelFlag {
 public:
  bool value() const {
    std::lock_guard lock(lock_);
    return value_;
  }
  void set(bool value) {
    std::lock_guard lock(lock_);
    value_ = value;
  }

 private:
  mutable std::mutex lock_;
  bool value_ = false;
};

// Prepares songs for conformed playback: works out which of a song's renders
// the warp cache lacks and renders them in the background, publishing each
// song's progress and failure, writing one engine-log line per finished or
// failed song, and telling the engine when a song's renders are all in place.
//
// Main thread: every operation but `render`, every callback, every published
// value. Jobs run one at a time on a low-priority serial worker
// ("warp.render"); the sources of one job render side by side on a bounded
// pool, while progress, results, cache files and messages keep the order of
// one source after another. The worker shares only the cancel flag with the
// main thread and hops back through the main queue; progress reaches it at
// most once per 0.25 s per job, timed by the injected uptime clock.
class WarpRenderQueue {
 public:
  using Path = std::filesystem::path;

  struct Job {
    Uuid songID;
    std::string songName;
    Path folder;
    double rate = 0;
    std::vector<WarpRender> renders;
    int64_t generation = 0;

    static Job make(Uuid songID, std::string songName, Path folder, double rate,
                    std::vector<WarpRender> renders) {
      return {songID, std::move(songName), std::move(folder), rate, std::move(renders), 0};
    }
  };

  // Where sample-rate conversions go: a private folder, or why there is none
  // (then a render that needs a conversion fails with that reason).
  struct ConversionFolder {
    Path path;
    std::string failure;
  };

  using Cancelled = std::function<bool()>;
  using Progress = std::function<void(double)>;
  // Renders one source of a job into the cache (the static `render` unless a
  // test stands in for it). Called on pool threads.
  using RenderFunction = std::function<void(const WarpRender&, const Job&, const ConversionFolder&,
                                            const Cancelled&, const Progress&)>;

  struct Options {
    // Threads rendering one job's sources side by side (0: the cores less two).
    size_t renderThreads = 0;
    // Makes the private conversion folder; throws when it cannot.
    std::function<Path()> makeConversionFolder;
    RenderFunction renderFunction;
  };

  static constexpr double progressInterval = 0.25;

  WarpRenderQueue(MainQueue& main, const HostClock& uptime);
  WarpRenderQueue(MainQueue& main, const HostClock& uptime, Options options);
  ~WarpRenderQueue();
  WarpRenderQueue(const WarpRenderQueue&) = delete;
  WarpRenderQueue& operator=(const WarpRenderQueue&) = delete;

  Published<std::map<Uuid, double>> progress;
  Published<std::map<Uuid, std::string>> failures;
  std::function<void(const Uuid&, const Path&)> onReady;
  std::function<void(const std::string&)> log;

  void request(const Song& song, const Path& folder, double rate);
  void cancel(const Uuid& songID);
  bool isPreparing(const Uuid& songID) const { return progress->count(songID) > 0; }
  void resume();
  // Runs the main queue's due work every 0.02 s until no job runs or waits
  // (true) or the timeout has passed on the uptime clock (false).
  bool waitUntilIdle(double timeout);
  // Blocks until the worker has nothing left to run; its posts then wait on
  // the main queue. For tests and for a caller about to quit.
  void waitForWorker();

  int64_t progressPosts() const { return progressPosts_; }
  const std::deque<Job>& waiting() const { return queue_; }
  const std::optional<Job>& running() const { return running_; }

  // Renders one source of a job into the warp cache on the calling thread:
  // nothing when the cache file exists; else the source (converted to the
  // job's rate first when it runs at another) through the offline render
  // into "<cache file>.partial", then moved into place. Refuses a rate or
  // conform that cannot name a cache file before anything is read. Throws
  // RenderCancelled when `cancelled` answers yes, and the error that stopped
  // it otherwise.
  static void render(const WarpRender& render, const Job& job,
                     const ConversionFolder& conversionFolder, const Cancelled& cancelled,
                     const Progress& progress);

 private:
  enum class Outcome { success, failed, cancelled };
  struct Anchor {
    WarpRenderQueue* queue;
  };

  const ConversionFolder& conversionFolder();
  void run(const Job& job, const std::shared_ptr<WarpCancelFlag>& flag,
           const ConversionFolder& folder, std::weak_ptr<Anchor> anchor);
  void finish(Outcome outcome, const std::string& failure);
  void removeProgress(const Uuid& songID);
  bool waits(const Uuid& songID) const;

  MainQueue& main_;
  const HostClock& uptime_;
  Options options_;
  std::deque<Job> queue_;
  std::optional<Job> running_;
  int64_t generation_ = 0;
  std::shared_ptr<WarpCancelFlag> cancelFlag_ = std::make_shared<WarpCancelFlag>();
  std::optional<ConversionFolder> conversionFolder_;
  int64_t progressPosts_ = 0;
  std::shared_ptr<Anchor> anchor_;
  std::unique_ptr<WorkerPool> pool_;
  std::unique_ptr<SerialQueue> worker_;
};

}  // namespace tavrin
