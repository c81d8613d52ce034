// Seek stress test, play latency report, log clearing, new-document folders.
#include "TavrinCore/engine/EngineDiagnostics.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/engine/Texts.h"
#include "TavrinCore/players/FormatClock.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {

namespace fs = std::filesystem;

struct EngineDiagnostics::Run {
  int64_t iterations = 0;
  double settle = 0;
  double dwell = 0;
  SplitMix64 generator;
  TempoMap map;
  int64_t firstBar = 1;
  int64_t barCount = 1;
  int64_t k = 0;
  int64_t bar = 0;
  int64_t tick = 0;
  std::vector<StressResult> results;
  StressDone done;
};

namespace {

// Runs `step` on the diagnostics of the engine, if it still exists.
template <class Step>
MainQueue::Job later(MultitrackEngine& engine, Step step) {
  std::weak_ptr<MultitrackEngine> weak = engine.weak_from_this();
  return [weak, step] {
    if (auto alive = weak.lock()) step(alive->diagnostics());
  };
}

float decibels(float peak) {
  return peak > 0 ? 20.0f * std::log10(peak) : -std::numeric_limits<float>::infinity();
}

}  // namespace

void EngineDiagnostics::runSeekStress(int64_t iterations, double settle, double dwell,
                                      uint64_t seed, StressDone done) {
  const LoadedSong* loaded = context_.current.get();
  if (!loaded || loaded->infos.empty() || state_.isStressRunning) {
    if (done) done({});
    return;
  }
  state_.isStressRunning = true;
  auto run = std::make_shared<Run>();
  run->iterations = std::max<int64_t>(iterations, 0);
  run->settle = std::max(settle, 0.0);
  run->dwell = std::max(dwell, 0.0);
  run->generator.state = seed;
  run->map = state_.song.tempoMap;
  run->done = std::move(done);
  const double rate = std::max(state_.outputSampleRate, 1.0);
  const int64_t lastTick =
      run->map.tickAtSeconds(static_cast<double>(loaded->longestFrames) / rate);
  run->firstBar = run->map.firstBarNumber();
  const int64_t lastBar = std::max(run->map.position(lastTick).bar - 2, run->firstBar);
  run->barCount = lastBar - run->firstBar + 1;

  if (!state_.isPlaying) engine_.transport().play(std::nullopt);
  context_.appendLog(fmt::format(fmt::runtime(texts::engine::kSeekStressHeader), run->iterations,
                                 run->firstBar, lastBar, seed, state_.launchQuantization.label(),
                                 state_.landQuantization.label()));
  stressStep(run);
}

void EngineDiagnostics::stressStep(const std::shared_ptr<Run>& run) {
  const LoadedSong* loaded = context_.current.get();
  if (run->k >= run->iterations || !loaded) {
    stressFinish(run);
    return;
  }
  run->bar = run->firstBar +
             static_cast<int64_t>(run->generator.next() % static_cast<uint64_t>(run->barCount));
  const int64_t before = context_.renderer->readStatus().lastStageID;
  run->tick = run->map.tickAtBarIndex(run->bar - run->firstBar);
  engine_.transport().stageSeek(*loaded, run->map.frame(run->tick, state_.outputSampleRate));
  const int64_t deadline =
      context_.clock.nowNanos() + static_cast<int64_t>(seekTimeoutSeconds * 1e9);
  stressWait(run, before, deadline);
}

void EngineDiagnostics::stressWait(const std::shared_ptr<Run>& run, int64_t before,
                                   int64_t deadlineNs) {
  const bool taken = context_.renderer->readStatus().lastStageID != before;
  if (!taken && context_.clock.nowNanos() < deadlineNs) {
    context_.queue.after(seekCheckSeconds, later(engine_, [run, before, deadlineNs](auto& d) {
                           d.stressWait(run, before, deadlineNs);
                         }));
    return;
  }
  const double dwell = run->dwell;
  context_.queue.after(run->settle, later(engine_, [run, dwell](EngineDiagnostics& d) {
                         d.context_.renderer->peakHold.store(0.0f);
                         d.context_.queue.after(dwell, later(d.engine_, [run](auto& again) {
                                                  again.stressMeasure(run);
                                                }));
                       }));
}

void EngineDiagnostics::stressMeasure(const std::shared_ptr<Run>& run) {
  const TransportStatus status = engine_.poller().poll();
  const double rate = std::max(state_.outputSampleRate, 1.0);
  StressResult result;
  result.id = run->k;
  result.targetBar = run->bar;
  result.targetSeconds = run->map.seconds(run->tick);
  result.maxDeltaFrames = ringSpread(status);
  result.holdPeakDb = decibels(context_.renderer->peakHold.load());
  result.positionAfterDwell = static_cast<double>(engine_.transport().currentSongFrame()) / rate;
  if (status.lastFireSample >= 0) result.startLatencyFrames = status.lastFireTriggerLatencyFrames;
  result.fireSample = status.lastFireSample;
  result.requestedSample = status.lastFireRequested;

  const auto number = [](const std::optional<int64_t>& value) {
    return value ? std::to_string(*value) : std::string(texts::engine::kNotAvailable);
  };
  const std::string asked =
      result.requestedSample >= 0
          ? fmt::format(fmt::runtime(texts::engine::kSeekStressAsked), result.requestedSample)
          : std::string();
  context_.appendLog(fmt::format(fmt::runtime(texts::engine::kSeekStressLine), run->k + 1, run->bar,
                                 number(result.maxDeltaFrames), result.holdPeakDb,
                                 number(result.startLatencyFrames), result.fireSample, asked,
                                 formatClock(result.positionAfterDwell)));
  run->results.push_back(result);
  run->k += 1;
  stressStep(run);
}

void EngineDiagnostics::stressFinish(const std::shared_ptr<Run>& run) {
  int64_t worstDelta = 0;
  float worstPeak = -std::numeric_limits<float>::infinity();
  for (const auto& result : run->results) {
    if (result.maxDeltaFrames) worstDelta = std::max(worstDelta, *result.maxDeltaFrames);
    worstPeak = std::max(worstPeak, result.holdPeakDb);
  }
  context_.appendLog(
      fmt::format(fmt::runtime(texts::engine::kSeekStressDone), worstDelta, worstPeak));
  state_.isStressRunning = false;
  if (run->done) run->done(std::move(run->results));
}

std::optional<int64_t> EngineDiagnostics::ringSpread(const TransportStatus& status) const {
  const LoadedSong* loaded = context_.current.get();
  if (!status.isPlaying || status.liveSet < 0 || !context_.streamer || !loaded ||
      !loaded->program || loaded->program->id != status.liveProgram)
    return std::nullopt;
  // A render callback between the status and the rings would mix two
  // moments: read again until none ran in between.
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int64_t started = context_.renderer->callbacksFinished.load();
    const TransportStatus now = context_.renderer->readStatus();
    StreamSet& set = context_.streamer->set(now.liveSet);
    const size_t n = std::min(set.rings.size(), loaded->infos.size());
    if (n == 0) return std::nullopt;
    const int64_t expected =
        now.anchorSongFrame + now.lastRenderSample + now.lastRenderFrames - now.anchorSample;
    int64_t low = expected;
    int64_t high = expected;
    for (size_t i = 0; i < n; ++i) {
      const int64_t frame = set.rings[i]->readFrame.load();
      low = std::min(low, frame);
      high = std::max(high, frame);
    }
    if (context_.renderer->callbacksStarted.load() == started || attempt == 499) return high - low;
  }
  return std::nullopt;
}

std::optional<int64_t> EngineDiagnostics::logPlayLatency(const TransportStatus& status) {
  if (status.lastFireKind != TransportCommand::rawValue(TransportCommand::Kind::play) ||
      status.lastFireSample < 0)
    return std::nullopt;
  const std::optional<int64_t> first = engine_.graph().peakMeter().firstAudioSample();
  if (!first) return std::nullopt;
  const int64_t offset = *first - status.lastFireSample;
  if (!startReported_) {
    startReported_ = true;
    const double rate = std::max(state_.outputSampleRate, 1.0);
    context_.appendLog(
        fmt::format(fmt::runtime(texts::engine::kPlayLatency), status.lastFireSample,
                    status.lastFireTriggerLatencyFrames,
                    static_cast<double>(status.lastFireTriggerLatencyFrames) / rate * 1000.0,
                    offset, status.lastRenderFrames));
  }
  return offset;
}

std::optional<SongEnd> EngineDiagnostics::currentEntryEnd(const Setlist& setlist) const {
  const LoadedSong* loaded = context_.current.get();
  if (!loaded || !loaded->entryIndex || *loaded->entryIndex < 0 ||
      *loaded->entryIndex >= static_cast<int64_t>(setlist.entries.size()))
    return std::nullopt;
  return setlist.entries[static_cast<size_t>(*loaded->entryIndex)].atEnd;
}

void EngineDiagnostics::clearLog() {
  context_.log.clear();
}

void EngineDiagnostics::prepareNewFolder(const fs::path& folder, const std::string& kind) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  if (!fs::exists(status)) {
    fs::create_directories(folder, error);
    if (error) throw Error(error.message());
    return;
  }
  bool visible = false;
  if (fs::is_directory(status)) {
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!name.empty() && name[0] != '.') {
        visible = true;
        break;
      }
    }
    if (!visible) return;
  }
  std::string name = folder.filename().string();
  if (name.empty()) name = folder.parent_path().filename().string();
  throw SongFile::LoadError(fmt::format(fmt::runtime(texts::engine::kFolderTaken), name, kind));
}

}  // namespace tavrin
