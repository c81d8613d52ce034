#include "TavrinCore/transport/ChaseController.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Counts of samples stay well inside 64 bits; anything beyond is refused.
constexpr double countLimit = 9.0e18;

// Halves away from zero; none when not finite or outside 64 bits.
std::optional<int64_t> rounded(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= countLimit) {
    return std::nullopt;
  }
  return static_cast<int64_t>(std::round(value));
}

// Whole part (toward zero); none when not finite or outside 64 bits.
std::optional<int64_t> truncated(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= countLimit) {
    return std::nullopt;
  }
  return static_cast<int64_t>(value);
}

int64_t truncatedOrZero(double value) {
  return truncated(value).value_or(0);
}

std::optional<int64_t> added(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) {
    return std::nullopt;
  }
  return out;
}

std::optional<int64_t> subtracted(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<ChaseState> chaseState(int64_t raw) {
  if (raw < 0 || raw > 3) {
    return std::nullopt;
  }
  return static_cast<ChaseState>(raw);
}

const char* label(ChaseState state) {
  switch (state) {
    case ChaseState::offline:
      return "Offline";
    case ChaseState::waiting:
      return "Waiting";
    case ChaseState::chasing:
      return "Chasing";
    case ChaseState::locked:
      return "Locked";
  }
  return "Offline";
}

std::optional<Timecode> ChaseStatus::lastMaster() const {
  if (lastMasterFrameCount < 0) {
    return std::nullopt;
  }
  return Timecode::fromFrameCount(lastMasterFrameCount, lastMasterRate);
}

ChaseController::ChaseController(const SyncSettings::Input& settings)
    : settings_(settings), samples_(windowCapacity, 0), errors_(windowCapacity, 0.0) {
  status_.state = settings.source == ChaseSource::off ? ChaseState::offline : ChaseState::waiting;
}

void ChaseController::setSettings(const SyncSettings::Input& settings) {
  settings_ = settings;
  if (settings_.source == ChaseSource::off) {
    reset();
    status_.state = ChaseState::offline;
  } else if (status_.state == ChaseState::offline) {
    status_.state = ChaseState::waiting;
  }
}

void ChaseController::clearPending() {
  status_.pendingKind = 0;
  status_.pendingFireAt = -1;
}

void ChaseController::reset() {
  selectCandidate_.reset();
  selectedEntry_.reset();
  windowStart_ = 0;
  windowCount_ = 0;
  last_.reset();
  consecutiveLarge_ = 0;
  clearPending();
  status_.freewheeling = false;
  status_.masterRunning = false;
  status_.errorFrames.reset();
  status_.fittedErrorFrames.reset();
  status_.driftPpm.reset();
  if (status_.state != ChaseState::offline) {
    status_.state = ChaseState::waiting;
  }
}

void ChaseController::settle(const ChaseContext& c) {
  if (status_.pendingKind == 0) {
    return;
  }
  const TransportStatus& t = c.transport;
  if (t.lastFireSample >= status_.pendingFireAt && t.pendingStageID == 0 && t.isPlaying) {
    status_.lastFireAt = t.lastFireSample;
    settleUntilSample_ =
        added(t.lastFireSample, truncatedOrZero(0.5 * c.sampleRate)).value_or(INT64_MAX);
    clearPending();
    windowCount_ = 0;
    anchorSeen_ = t.anchorSample;
    return;
  }
  auto giveUp = added(status_.pendingFireAt, truncatedOrZero(2.0 * c.sampleRate));
  if (giveUp && *giveUp < c.nowSample()) {
    clearPending();
    status_.state = t.isPlaying ? ChaseState::chasing : ChaseState::waiting;
  }
}

ChaseAction ChaseController::observe(const ChaseObservation& o, const ChaseContext& c) {
  if (settings_.source == ChaseSource::off) {
    return ChaseAction::none();
  }
  if (!std::isfinite(o.songFrame) || std::fabs(o.songFrame) >= countLimit) {
    status_.refusedReadings += 1;
    return ChaseAction::none();
  }
  status_.observations += 1;
  status_.lastMasterFrameCount = o.masterFrameCount;
  status_.lastMasterRate = o.masterRate;
  status_.lastObservationHost = o.hostTime;
  settle(c);

  if (!o.running) {
    last_.reset();
    status_.freewheeling = false;
    status_.masterRunning = false;
    if (!c.transport.isPlaying && status_.pendingKind == 0) {
      status_.state = ChaseState::waiting;
      return ChaseAction::none();
    }
    clearPending();
    status_.state = ChaseState::waiting;
    return ChaseAction::stop();
  }
  if (last_ && last_->masterFrameCount == o.masterFrameCount &&
      last_->outputSample < o.outputSample && o.songFrame <= last_->songFrame) {
    status_.masterRunning = false;
    return ChaseAction::none();
  }
  status_.freewheeling = false;
  status_.masterRunning = true;
  last_ = o;

  if (auto decided = selectEntry(o, c)) {
    return *decided;
  }
  if (status_.pendingKind == 2) {
    return ChaseAction::none();
  }
  if (status_.pendingKind == 1) {
    return refine(o, c);
  }
  if (c.transport.isPlaying && c.transport.liveSet >= 0) {
    return chaseWhilePlaying(o, c);
  }
  return locate(o, c, false);
}

std::optional<ChaseAction> ChaseController::selectEntry(const ChaseObservation& o,
                                                        const ChaseContext& c) {
  if (selectedEntry_) {
    if (c.entry == selectedEntry_) {
      selectedEntry_.reset();
    } else if (c.entry == selectedFrom_ &&
               subtracted(o.outputSample, selectedAt_).value_or(INT64_MAX) <=
                   truncatedOrZero(c.sampleRate * selectWaitSeconds)) {
      status_.state = ChaseState::waiting;
      return ChaseAction::none();
    } else {
      selectedEntry_.reset();
    }
  }
  if (c.stretches == nullptr || c.stretches->empty()) {
    return std::nullopt;
  }
  if (c.transport.isPlaying && o.outputSample < c.transport.anchorSample) {
    return std::nullopt;
  }
  const double masterSeconds =
      o.offsetSeconds + static_cast<double>(o.masterFrameCount) / framesPerSecond(o.masterRate);
  auto holds = [&](const TimecodePlan::Stretch& s) {
    auto frame = rounded(masterSeconds * framesPerSecond(s.rate));
    return frame && s.contains(*frame);
  };
  if (c.entry) {
    for (const auto& s : *c.stretches) {
      if (s.entry == *c.entry) {
        if (holds(s)) {
          selectCandidate_.reset();
          return std::nullopt;
        }
        break;
      }
    }
  }
  std::optional<int64_t> candidate;
  for (const auto& s : *c.stretches) {
    if (c.entry && s.entry == *c.entry) {
      continue;
    }
    if (holds(s)) {
      candidate = s.entry;
      break;
    }
  }
  if (!candidate) {
    selectCandidate_.reset();
    return std::nullopt;
  }
  if (selectCandidate_ && selectCandidate_->entry == *candidate) {
    selectCandidate_->fixes += 1;
  } else {
    selectCandidate_ = Candidate{*candidate, 1};
  }
  if (selectCandidate_->fixes <= 1) {
    return ChaseAction::none();
  }
  selectCandidate_.reset();
  selectedEntry_ = *candidate;
  selectedFrom_ = c.entry;
  selectedAt_ = o.outputSample;
  status_.selects += 1;
  last_.reset();
  windowCount_ = 0;
  consecutiveLarge_ = 0;
  clearPending();
  status_.errorFrames.reset();
  status_.fittedErrorFrames.reset();
  status_.driftPpm.reset();
  status_.state = ChaseState::waiting;
  return ChaseAction::select(*candidate);
}

int64_t ChaseController::lead(const ChaseContext& c) const {
  const int64_t buffers =
      c.ioBufferFrames > 0 && c.ioBufferFrames < (INT64_MAX / 8) ? 8 * c.ioBufferFrames : 0;
  return std::max(buffers, truncatedOrZero(c.sampleRate * leadSeconds));
}

ChaseAction ChaseController::locate(const ChaseObservation& o, const ChaseContext& c,
                                    bool relocate) {
  const int64_t now = c.nowSample();
  auto fire = added(now, lead(c));
  if (!fire) {
    status_.refusedReadings += 1;
    return ChaseAction::none();
  }
  if (o.songFrame < 0) {
    auto toZero = rounded(-o.songFrame);
    auto zero = toZero ? added(o.outputSample, *toZero) : std::nullopt;
    auto ahead = zero ? subtracted(*zero, now) : std::nullopt;
    if (!ahead) {
      status_.refusedReadings += 1;
      return ChaseAction::none();
    }
    if (*ahead > truncatedOrZero(c.sampleRate * maxPrerollSeconds)) {
      status_.state = ChaseState::waiting;
      return ChaseAction::none();
    }
    fire = std::max(*fire, *zero);
  }
  auto distance = subtracted(*fire, o.outputSample);
  auto target = distance ? rounded(o.songFrame + static_cast<double>(*distance)) : std::nullopt;
  if (!target) {
    status_.refusedReadings += 1;
    return ChaseAction::none();
  }
  if (*target < 0 || *target >= c.songLengthFrames) {
    status_.state = ChaseState::waiting;
    return relocate && c.transport.isPlaying ? ChaseAction::stop() : ChaseAction::none();
  }
  if (!relocate) {
    status_.locates += 1;
  }
  status_.pendingKind = 1;
  status_.pendingFireAt = *fire;
  status_.pendingTarget = *target;
  lastRefineSample_ = noRefine;
  status_.state = ChaseState::chasing;
  return ChaseAction::locate(*target, *fire);
}

ChaseAction ChaseController::refine(const ChaseObservation& o, const ChaseContext& c) {
  auto distance = subtracted(status_.pendingFireAt, o.outputSample);
  if (!distance) {
    status_.refusedReadings += 1;
    return ChaseAction::none();
  }
  const double predicted = o.songFrame + static_cast<double>(*distance);
  if (std::fabs(predicted - static_cast<double>(status_.pendingTarget)) <=
      c.sampleRate * refineThresholdSeconds) {
    return ChaseAction::none();
  }
  auto untilFire = subtracted(status_.pendingFireAt, c.nowSample());
  if (!untilFire || *untilFire <= 2 * lead(c)) {
    return ChaseAction::none();
  }
  auto sinceRefine = subtracted(o.outputSample, lastRefineSample_);
  if (!sinceRefine || *sinceRefine <= truncatedOrZero(c.sampleRate * refineIntervalSeconds)) {
    return ChaseAction::none();
  }
  auto target = rounded(predicted);
  if (!target) {
    status_.refusedReadings += 1;
    return ChaseAction::none();
  }
  status_.refinements += 1;
  lastRefineSample_ = o.outputSample;
  status_.pendingTarget = *target;
  return ChaseAction::locate(*target, status_.pendingFireAt);
}

void ChaseController::append(int64_t sample, double error) {
  if (windowCount_ == windowCapacity) {
    windowStart_ = (windowStart_ + 1) % windowCapacity;
    windowCount_ = windowCapacity - 1;
  }
  const int slot = (windowStart_ + windowCount_) % windowCapacity;
  samples_[static_cast<size_t>(slot)] = sample;
  errors_[static_cast<size_t>(slot)] = error;
  windowCount_ += 1;
}

ChaseController::Fit ChaseController::fit(int64_t now, double sampleRate) const {
  const int64_t cutoff =
      subtracted(now, truncatedOrZero(sampleRate * windowSeconds)).value_or(INT64_MIN);
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  int64_t oldest = now;
  for (int i = 0; i < windowCount_; ++i) {
    const auto slot = static_cast<size_t>((windowStart_ + i) % windowCapacity);
    const int64_t sample = samples_[slot];
    if (sample < cutoff) {
      continue;
    }
    const double x = static_cast<double>(sample) - static_cast<double>(now);
    const double y = errors_[slot];
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    oldest = std::min(oldest, sample);
  }
  Fit result;
  if (n == 0) {
    return result;
  }
  const double span = static_cast<double>(now) - static_cast<double>(oldest);
  const double d = n * sxx - sx * sx;
  if (n >= 3 && span >= 0.1 * sampleRate && d > 0) {
    const double slope = (n * sxy - sy * sx) / d;
    result.fitted = (sy - slope * sx) / n;
    result.drift = slope * 1e6;
    result.confident = span >= 0.25 * sampleRate && n >= 4;
  } else {
    result.fitted = sy / n;
  }
  return result;
}

ChaseAction ChaseController::chaseWhilePlaying(const ChaseObservation& o, const ChaseContext& c) {
  const TransportStatus& t = c.transport;
  if (t.anchorSample != anchorSeen_) {
    anchorSeen_ = t.anchorSample;
    windowCount_ = 0;
  }
  if (o.outputSample < t.anchorSample) {
    return ChaseAction::none();
  }
  const double local = static_cast<double>(t.anchorSongFrame) +
                       (static_cast<double>(o.outputSample) - static_cast<double>(t.anchorSample));
  const double error = o.songFrame - local;
  status_.errorFrames = error;
  append(o.outputSample, error);
  if (std::fabs(error) > settings_.locateThresholdMs / 1000.0 * c.sampleRate) {
    consecutiveLarge_ += 1;
    if (consecutiveLarge_ >= 2) {
      consecutiveLarge_ = 0;
      status_.locates += 1;
      return locate(o, c, true);
    }
    status_.state = ChaseState::chasing;
    return ChaseAction::none();
  }
  consecutiveLarge_ = 0;
  const Fit f = fit(o.outputSample, c.sampleRate);
  status_.fittedErrorFrames = f.fitted;
  status_.driftPpm = f.drift;
  if (!f.fitted) {
    status_.state = ChaseState::chasing;
    return ChaseAction::none();
  }
  if (std::fabs(*f.fitted) <= settings_.driftThresholdMs / 1000.0 * c.sampleRate) {
    status_.state = ChaseState::locked;
    return ChaseAction::none();
  }
  status_.state = ChaseState::chasing;
  if (!f.confident || o.outputSample < settleUntilSample_) {
    return ChaseAction::none();
  }
  auto fire = correctionLine(c);
  if (!fire) {
    status_.refusedReadings += 1;
    return ChaseAction::none();
  }
  const double drift = f.drift.value_or(0) / 1e6;
  auto target =
      rounded(static_cast<double>(t.anchorSongFrame) +
              (static_cast<double>(*fire) - static_cast<double>(t.anchorSample)) + *f.fitted +
              drift * (static_cast<double>(*fire) - static_cast<double>(o.outputSample)));
  if (!target) {
    status_.refusedReadings += 1;
    return ChaseAction::none();
  }
  status_.corrections += 1;
  status_.pendingKind = 2;
  status_.pendingFireAt = *fire;
  status_.pendingTarget = *target;
  lastRefineSample_ = noRefine;
  return ChaseAction::correct(*target, *fire);
}

std::optional<int64_t> ChaseController::correctionLine(const ChaseContext& c) const {
  const int64_t buffers =
      c.ioBufferFrames > 0 && c.ioBufferFrames < INT64_MAX / 2 ? 2 * c.ioBufferFrames : 0;
  auto earliest = added(c.nowSample(), buffers);
  if (!earliest) {
    return std::nullopt;
  }
  const int64_t longest = truncatedOrZero(maxCorrectionWaitSeconds * c.sampleRate);
  const Quantization q = settings_.correction;
  if (q.kind == Quantization::Kind::off) {
    return earliest;
  }
  auto within = [&](std::optional<int64_t> line) {
    return line && subtracted(*line, *earliest).value_or(INT64_MAX) <= longest;
  };
  auto line = nextLineSample(c, q, *earliest);
  if (within(line)) {
    return line;
  }
  if (q.kind == Quantization::Kind::beat) {
    return earliest;
  }
  auto beat = nextLineSample(c, Quantization::beat(), *earliest);
  if (within(beat)) {
    return beat;
  }
  return earliest;
}

std::optional<int64_t> ChaseController::nextLineSample(const ChaseContext& c,
                                                       const Quantization& quantization,
                                                       int64_t earliest) {
  const TransportStatus& t = c.transport;
  if (!t.isPlaying || !(c.sampleRate > 0) || !std::isfinite(c.sampleRate)) {
    return std::nullopt;
  }
  const TempoMap& map = c.tempoMap != nullptr ? *c.tempoMap : TempoMap::defaultMap();
  auto fromAnchor = subtracted(earliest, t.anchorSample);
  auto songFrame = fromAnchor ? added(t.anchorSongFrame, *fromAnchor) : std::nullopt;
  if (!songFrame) {
    return std::nullopt;
  }
  auto start = rounded(map.exactTick(static_cast<double>(*songFrame) / c.sampleRate));
  if (!start) {
    return std::nullopt;
  }
  int64_t tick = *start;
  for (int step = 0; step < 8; ++step) {
    switch (quantization.kind) {
      case Quantization::Kind::bars: {
        const int64_t m = quantization.effectiveBars();
        const int64_t i = map.barIndex(std::max<int64_t>(tick, 0));
        tick = map.tickAtBarIndex((i / m + 1) * m);
        break;
      }
      case Quantization::Kind::bar:
      case Quantization::Kind::partEnd:
        tick = map.tickAtBarIndex(map.barIndex(std::max<int64_t>(tick, 0)) + 1);
        break;
      case Quantization::Kind::beat: {
        const MusicalPosition p = map.position(tick);
        tick = tick - p.tick + p.ticksPerBeat;
        break;
      }
      case Quantization::Kind::off:
        break;
    }
    auto lineFrame = rounded(c.sampleRate * map.seconds(tick));
    auto offset = lineFrame ? subtracted(*lineFrame, t.anchorSongFrame) : std::nullopt;
    auto line = offset ? added(t.anchorSample, *offset) : std::nullopt;
    if (!line) {
      return std::nullopt;
    }
    if (*line >= earliest) {
      return line;
    }
  }
  return std::nullopt;
}

ChaseAction ChaseController::tick(uint64_t nowHost, const ChaseContext& c) {
  if (settings_.source == ChaseSource::off) {
    return ChaseAction::none();
  }
  settle(c);
  if (!last_ || nowHost < last_->hostTime) {
    return ChaseAction::none();
  }
  const double elapsed = static_cast<double>(nowHost - last_->hostTime) * hostNanosPerTick / 1e9;
  const double frame = 1.0 / framesPerSecond(last_->masterRate);
  ChaseAction answer = ChaseAction::none();
  if (c.transport.isPlaying) {
    if (elapsed > 2 * frame) {
      status_.freewheeling = true;
      status_.masterRunning = false;
    }
    answer = ChaseAction::stop();
  } else {
    if (elapsed > 2 * frame) {
      status_.masterRunning = false;
      if (status_.pendingKind != 0) {
        status_.freewheeling = true;
      }
    }
    answer = status_.pendingKind != 0 ? ChaseAction::stop() : ChaseAction::none();
  }
  if (elapsed > frame * (static_cast<double>(settings_.freewheelFrames) + 2)) {
    status_.dropouts += 1;
    last_.reset();
    clearPending();
    status_.state = ChaseState::waiting;
    status_.freewheeling = false;
    status_.errorFrames.reset();
    status_.fittedErrorFrames.reset();
    status_.driftPpm.reset();
    return answer;
  }
  return ChaseAction::none();
}

}  // namespace tavrin
