#include "TavrinCore/warp/render/WarpRenderQueue.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <system_error>
#include <thread>

#include "TavrinCore/platform/AudioFile.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/ProcessTempFolder.h"
#include "TavrinCore/platform/SerialQueue.h"
#include "TavrinCore/platform/WorkerPool.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/transport/StemStreamer.h"
#include "TavrinCore/warp/WarpCache.h"
#include "TavrinCore/warp/render/Texts.h"
#include "TavrinCore/warp/render/WarpEngine.h"

namespace tavrin {

namespace T = texts::warprender;
namespace fs = std::filesystem;

namespace {

// The part of an error a person reads after the render's path.
std::string describe(const std::exception& error) {
  if (const auto* fsError = dynamic_cast<const fs::filesystem_error*>(&error)) {
    const std::string why = fsError->code().message();
    return fsError->path1().empty() ? why : fmt::format("{} ({})", why, fsError->path1().string());
  }
  return error.what();
}

// Whether a running job already prepares exactly what is missing: its
// renders, less those it has put in place by now, at that folder and rate.
bool sameRenders(const WarpRenderQueue::Job& job, const std::vector<WarpRender>& missing,
                 const fs::path& folder, double rate) {
  if (job.folder != folder || job.rate != rate) return false;
  std::vector<WarpRender> left;
  for (const WarpRender& r : job.renders)
    if (!WarpCache::existing(r, folder, rate)) left.push_back(r);
  return left == missing;
}

}  // namespace

WarpRenderQueue::WarpRenderQueue(MainQueue& main, const HostClock& uptime)
    : WarpRenderQueue(main, uptime, Options{}) {}

WarpRenderQueue::WarpRenderQueue(MainQueue& main, const HostClock& uptime, Options options)
    : main_(main),
      uptime_(uptime),
      options_(std::move(options)),
      anchor_(std::make_shared<Anchor>(Anchor{this})) {
  if (!options_.makeConversionFolder)
    options_.makeConversionFolder = [] { return ProcessTempFolder::make(ProcessTempFolder::warp); };
  if (!options_.renderFunction) options_.renderFunction = &WarpRenderQueue::render;
  const size_t threads =
      options_.renderThreads > 0 ? options_.renderThreads : WorkerPool::coresLess(2);
  pool_ = std::make_unique<WorkerPool>("warp.render", threads, ThreadPriority::utility);
  worker_ = std::make_unique<SerialQueue>("warp.render", ThreadPriority::utility);
}

WarpRenderQueue::~WarpRenderQueue() {
  // The running job goes on to its end; its posts then find no queue.
  anchor_.reset();
  worker_.reset();
}

void WarpRenderQueue::request(const Song& song, const Path& folder, double rate) {
  const std::vector<WarpRender> missing = WarpCache::missing(song, folder, rate);
  if (failures->count(song.id)) {
    auto f = *failures;
    f.erase(song.id);
    failures.set(std::move(f));
  }
  std::erase_if(queue_, [&](const Job& job) { return job.songID == song.id; });
  const bool runsThisSong = running_ && running_->songID == song.id;
  const bool runsThis = runsThisSong && sameRenders(*running_, missing, folder, rate);
  if (runsThisSong && !runsThis) cancelFlag_->set(true);

  if (missing.empty()) {
    if (!runsThisSong) removeProgress(song.id);
    // Never inside the request: the caller finishes what it is doing first.
    std::weak_ptr<Anchor> anchor = anchor_;
    main_.post([anchor, id = song.id, folder] {
      auto held = anchor.lock();
      if (held && held->queue->onReady) held->queue->onReady(id, folder);
    });
    return;
  }
  if (runsThis) return;

  queue_.push_back(Job{song.id, song.name, folder, rate, missing, ++generation_});
  if (!progress->count(song.id)) {
    auto p = *progress;
    p[song.id] = 0;
    progress.set(std::move(p));
  }
  resume();
}

void WarpRenderQueue::cancel(const Uuid& songID) {
  std::erase_if(queue_, [&](const Job& job) { return job.songID == songID; });
  if (running_ && running_->songID == songID) cancelFlag_->set(true);
  removeProgress(songID);
}

void WarpRenderQueue::resume() {
  if (running_ || queue_.empty()) return;
  running_ = std::move(queue_.front());
  queue_.pop_front();
  cancelFlag_->set(false);
  const ConversionFolder& folder = conversionFolder();
  std::weak_ptr<Anchor> anchor = anchor_;
  worker_->async([this, job = *running_, flag = cancelFlag_, folder, anchor]() {
    run(job, flag, folder, anchor);
  });
}

const WarpRenderQueue::ConversionFolder& WarpRenderQueue::conversionFolder() {
  if (!conversionFolder_) {
    ConversionFolder made;
    try {
      made.path = options_.makeConversionFolder();
    } catch (const std::exception& error) {
      // No fallback to a folder of a predictable name in the shared
      // temporary folder: the renders that need a conversion fail instead.
      made.failure = describe(error);
    }
    conversionFolder_ = std::move(made);
  }
  return *conversionFolder_;
}

// Worker thread. Touches the queue only through the main queue and the
// anchor; the pool and the render function live as long as the worker.
void WarpRenderQueue::run(const Job& job, const std::shared_ptr<WarpCancelFlag>& flag,
                          const ConversionFolder& folder, std::weak_ptr<Anchor> anchor) {
  const size_t n = job.renders.size();
  // Job-local: the throttle's last post and each source's own fraction.
  std::mutex progressLock;
  std::optional<double> lastPost;
  std::vector<double> fractions(n, 0.0);
  // The first source (in the job's order) that failed, and whether any
  // source stopped for a cancel; sources after a failure are not started,
  // and those still running are stopped.
  std::mutex resultLock;
  std::optional<size_t> failedAt;
  std::string failure;
  bool sawCancel = false;
  // Index of the first failed source so far (n: none). Sources before it
  // go on, as they would have finished before it one after another.
  std::atomic<size_t> stopAfter{n};
  MainQueue& main = main_;
  const HostClock& uptime = uptime_;
  const int64_t generation = job.generation;

  auto post = [&](size_t index, double p) {
    std::lock_guard lock(progressLock);
    fractions[index] = std::clamp(p, 0.0, 1.0);
    const double now = uptime.nowSeconds();
    if (lastPost && now - *lastPost < progressInterval) return;
    lastPost = now;
    double sum = 0;
    for (double f : fractions) sum += f;
    const double fraction = sum / static_cast<double>(n);
    main.post([anchor, generation, fraction, songID = job.songID] {
      auto held = anchor.lock();
      if (!held) return;
      WarpRenderQueue& queue = *held->queue;
      // A post of a job that has ended, been cancelled or given way to
      // another job is stale.
      if (!queue.running_ || queue.running_->generation != generation || queue.cancelFlag_->value())
        return;
      ++queue.progressPosts_;
      auto p = *queue.progress;
      p[songID] = fraction;
      queue.progress.set(std::move(p));
    });
  };

  pool_->forEach(n, [&](size_t i) {
    auto stops = [&, i] { return flag->value() || stopAfter.load() < i; };
    if (stops()) {
      std::lock_guard lock(resultLock);
      if (flag->value()) sawCancel = true;
      return;
    }
    try {
      options_.renderFunction(job.renders[i], job, folder, stops, [&, i](double p) { post(i, p); });
      post(i, 1.0);
    } catch (const RenderCancelled&) {
      std::lock_guard lock(resultLock);
      if (flag->value()) sawCancel = true;
    } catch (const std::exception& error) {
      std::lock_guard lock(resultLock);
      if (!failedAt || i < *failedAt) {
        failedAt = i;
        failure = fmt::format(fmt::runtime(T::kRenderFailed), job.renders[i].path, describe(error));
      }
      size_t expected = stopAfter.load();
      while (i < expected && !stopAfter.compare_exchange_weak(expected, i)) {
      }
    }
  });

  Outcome outcome = Outcome::success;
  if (failedAt)
    outcome = Outcome::failed;
  else if (sawCancel)
    outcome = Outcome::cancelled;
  main.post([anchor, outcome, failure] {
    if (auto held = anchor.lock()) held->queue->finish(outcome, failure);
  });
}

void WarpRenderQueue::finish(Outcome outcome, const std::string& failure) {
  if (!running_) return;
  const Job job = std::move(*running_);
  running_.reset();
  switch (outcome) {
    case Outcome::failed: {
      auto f = *failures;
      f[job.songID] = failure;
      failures.set(std::move(f));
      removeProgress(job.songID);
      if (log) log(fmt::format(fmt::runtime(T::kNotPrepared), job.songName, failure));
      break;
    }
    case Outcome::cancelled:
      if (!waits(job.songID)) removeProgress(job.songID);
      break;
    case Outcome::success:
      if (!waits(job.songID)) removeProgress(job.songID);
      if (log)
        log(fmt::format(fmt::runtime(T::kPrepared), job.songName, job.renders.size(),
                        job.renders.size() == 1 ? "" : "s"));
      if (onReady) onReady(job.songID, job.folder);
      break;
  }
  resume();
}

void WarpRenderQueue::removeProgress(const Uuid& songID) {
  if (!progress->count(songID)) return;
  auto p = *progress;
  p.erase(songID);
  progress.set(std::move(p));
}

bool WarpRenderQueue::waits(const Uuid& songID) const {
  return std::any_of(queue_.begin(), queue_.end(),
                     [&](const Job& job) { return job.songID == songID; });
}

bool WarpRenderQueue::waitUntilIdle(double timeout) {
  const double deadline = uptime_.nowSeconds() + (std::isfinite(timeout) ? timeout : 0);
  for (;;) {
    main_.runDue();
    if (!running_ && queue_.empty()) return true;
    if (uptime_.nowSeconds() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void WarpRenderQueue::waitForWorker() {
  worker_->waitUntilIdle();
}

void WarpRenderQueue::render(const WarpRender& render, const Job& job,
                             const ConversionFolder& conversionFolder, const Cancelled& cancelled,
                             const Progress& progress) {
  // Refused before any time or rate becomes a frame count or a file name.
  if (auto why = WarpCache::refusal(job.rate, render.conform)) throw Error(*why);
  const Path source = job.folder / render.path;
  const std::optional<Path> target = WarpCache::url(source, job.folder, job.rate, render.conform);
  if (!target) throw Error(fmt::format(fmt::runtime(T::kNoCacheName), render.path));
  std::error_code ignored;
  if (fs::exists(*target, ignored)) return;
  fs::create_directories(target->parent_path());

  Path input = source;
  const AudioFileFormat format = probeAudioFormat(source);
  if (format.sampleRate != job.rate) {
    if (conversionFolder.path.empty())
      throw Error(fmt::format(fmt::runtime(T::kNoConversionFolder), source.filename().string(),
                              static_cast<int64_t>(job.rate), conversionFolder.failure));
    input = StemStreamer::convertedFile(source, job.rate, conversionFolder.path);
  }
  Path output = *target;
  output += ".partial";
  const WarpTime time = WarpTime::make(render.conform.ratio, render.conform.ramps);
  // Pitch steps only name the file: the live path plays them.
  if (!time.ramps.empty())
    WarpEngine::renderRamped(input, output, time, render.conform.semitones, progress, cancelled);
  else
    WarpEngine::renderConstant(input, output, render.conform.ratio, render.conform.semitones,
                               progress, cancelled);
  fs::remove(*target, ignored);
  fs::rename(output, *target);
}

}  // namespace tavrin
