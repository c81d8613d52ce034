#include "TavrinCore/engine/SyncIn.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "TavrinCore/platform/Thread.h"

namespace tavrin {

namespace {

int rateIndex(TimecodeRate rate) {
  for (size_t i = 0; i < kAllTimecodeRates.size(); ++i) {
    if (kAllTimecodeRates[i] == rate) {
      return static_cast<int>(i);
    }
  }
  return 0;
}

std::optional<TimecodeRate> rateAt(int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(kAllTimecodeRates.size())) {
    return std::nullopt;
  }
  return kAllTimecodeRates[static_cast<size_t>(index)];
}

// Whole host ticks (nanoseconds) of a span in seconds, rounded, at least 0;
// a span that is not finite or too long counts as 0.
uint64_t ticksOf(double seconds) {
  const double ns = std::round(seconds * 1e9);
  if (!std::isfinite(ns) || ns <= 0 || ns >= 1.8e19) {
    return 0;
  }
  return static_cast<uint64_t>(ns);
}

enum class Family { f24, f25, f30 };

Family family(TimecodeRate rate) {
  switch (rate) {
    case TimecodeRate::fps24:
      return Family::f24;
    case TimecodeRate::fps25:
      return Family::f25;
    default:
      return Family::f30;
  }
}

TimecodeRate masterRate(TimecodeRate observed, TimecodeRate song) {
  if (family(observed) != family(song)) {
    return observed;
  }
  if (observed == TimecodeRate::fps2997DF) {
    return observed;
  }
  return song == TimecodeRate::fps2997DF ? observed : song;
}

}  // namespace

SyncIn::Context SyncIn::Context::live(int32_t liveProgram) const {
  if (!chained || liveProgram < 0 || chained->program != liveProgram ||
      chained->program == program) {
    return *this;
  }
  Context out = *this;
  out.tempoMap = chained->tempoMap;
  out.timecode = chained->timecode;
  out.entry = chained->entry;
  out.program = chained->program;
  out.songLengthFrames = chained->songLengthFrames;
  out.chained.reset();
  return out;
}

SyncIn::SyncIn(MIDISyncInput* midi, const HostClock& clock) : midi_(midi), clock_(clock) {}

SyncIn::~SyncIn() {
  stop();
}

void SyncIn::start(TransportRenderer& renderer) {
  stop();
  renderer_ = &renderer;
  running_ = true;
  thread_ = startThread("Tavrin chase", ThreadPriority::high, [this] { loop(); });
}

void SyncIn::stop() {
  running_ = false;
  wake_.signal();
  if (thread_.joinable()) {
    thread_.join();
  }
}

void SyncIn::attach(TransportRenderer& renderer) {
  renderer_ = &renderer;
}

void SyncIn::loop() {
  while (running_) {
    wake_.wait(std::chrono::milliseconds(5));
    if (!running_) {
      break;
    }
    process(static_cast<uint64_t>(std::max<int64_t>(clock_.nowNanos(), 0)));
  }
}

int64_t SyncIn::configWord(const Context& context) {
  const double rate = context.inputSampleRate > 0 ? context.inputSampleRate : context.sampleRate;
  const int64_t hz =
      std::isfinite(rate) && rate > 0 && rate < 1e12 ? static_cast<int64_t>(rate) : 0;
  return (hz << 8) | rateIndex(context.timecode.rate);
}

void SyncIn::update(const Context& context) {
  {
    std::lock_guard guard(lock_);
    context_ = context;
  }
  ltcChannel_.store(context.settings.ltcChannel);
  ltcConfigWord_.store(configWord(context));
}

SyncIn::Context SyncIn::currentContext() const {
  std::lock_guard guard(lock_);
  return context_;
}

void SyncIn::reset() {
  std::lock_guard guard(lock_);
  controller_.reset();
}

AudioInputTap::Handler SyncIn::tapHandler() {
  return [this](const float* samples, int64_t frames, int64_t sampleTime, uint64_t hostTime) {
    processInput(samples, frames, sampleTime, hostTime);
  };
}

void SyncIn::setOnAction(std::function<void(const ChaseAction&)> onAction) {
  std::lock_guard guard(lock_);
  onAction_ = std::move(onAction);
}

void SyncIn::processInput(const float* samples, int64_t count, int64_t sampleTime,
                          uint64_t hostTime) noexcept {
  inputCallbacks_.add(1);
  const int64_t word = ltcConfigWord_.load();
  if (word != 0 && word != adoptedConfigWord_) {
    adoptedConfigWord_ = word;
    const TimecodeRate rate = rateAt(word & 0xff).value_or(TimecodeRate::fps30);
    const double sampleRate = static_cast<double>(word >> 8);
    ltcDecoder_.configure(rate, sampleRate);
    ltcNominalBitPeriod_.store(static_cast<float>(sampleRate / (framesPerSecond(rate) * 80)));
  }
  if (adoptedConfigWord_ == 0 || samples == nullptr || count <= 0) {
    return;
  }
  ltcDecoder_.feed(samples, count, sampleTime);
  const double sampleRate = ltcDecoder_.sampleRate();
  bool pushed = false;
  for (int i = 0; i < ltcDecoder_.outputCount(); ++i) {
    const LTCDecoder::Frame& f = ltcDecoder_.output()[static_cast<size_t>(i)];
    const uint64_t boundary =
        hostTime + ticksOf((f.endSample - static_cast<double>(sampleTime)) / sampleRate);
    if (ltcFixes_.push(LTCFix{f.frameCount + 1, f.endSample, boundary, f.samplesPerFrame()})) {
      pushed = true;
    }
  }
  ltcDecoder_.clearOutput();
  inputPeak_.store(ltcDecoder_.inputPeak());
  ltcFrames_.store(ltcDecoder_.framesDecoded());
  ltcErrors_.store(ltcDecoder_.syncErrors());
  ltcGlitches_.store(ltcDecoder_.glitches());
  ltcBitPeriod_.store(static_cast<float>(ltcDecoder_.bitPeriod()));
  const auto detected = ltcDecoder_.detectedRate();
  ltcDetectedRateIndex_.store(detected ? rateIndex(*detected) : -1);
  if (pushed) {
    wake_.signal();
  }
}

ChaseContext SyncIn::chaseContext(const Context& live, const TransportStatus& transport) const {
  ChaseContext c;
  c.transport = transport;
  c.tempoMap = &live.tempoMap;
  c.sampleRate = live.sampleRate;
  c.ioBufferFrames = live.ioBufferFrames;
  c.songLengthFrames = live.songLengthFrames;
  c.stretches = &live.stretches;
  c.entry = live.entry;
  return c;
}

namespace {

struct Placed {
  int64_t outputSample = 0;
  double fraction = 0;
};

// Where a host time falls on the output's sample clock.
std::optional<Placed> place(uint64_t host, const TransportStatus& t, double contextRate) {
  if (t.lastRenderHost == 0) {
    return std::nullopt;
  }
  const double rate = t.measuredSampleRate > 0 ? t.measuredSampleRate : contextRate;
  const double delta = host >= t.lastRenderHost
                           ? static_cast<double>(host - t.lastRenderHost) * 1e-9
                           : -static_cast<double>(t.lastRenderHost - host) * 1e-9;
  const double position = static_cast<double>(t.lastRenderSample) + rate * delta;
  const double whole = std::floor(position);
  if (!std::isfinite(whole) || std::fabs(whole) >= 9.0e18) {
    return std::nullopt;
  }
  return Placed{static_cast<int64_t>(whole), position - whole};
}

}  // namespace

std::optional<ChaseObservation> SyncIn::fromFix(const LTCFix& fix, const Context& live,
                                                const TransportStatus& transport) const {
  const uint64_t latency = ticksOf(live.inputLatencySeconds + live.outputLatencySeconds);
  const uint64_t host = fix.hostTime > latency ? fix.hostTime - latency : 0;
  const auto placed = place(host, transport, live.sampleRate);
  if (!placed) {
    return std::nullopt;
  }
  ChaseObservation o;
  o.songFrame =
      live.sampleRate * (live.settings.ltcOffsetMs / 1000 +
                         static_cast<double>(fix.frameCount - live.timecode.originFrames) /
                             framesPerSecond(live.timecode.rate)) -
      placed->fraction;
  o.outputSample = placed->outputSample;
  o.hostTime = host;
  o.running = true;
  o.masterFrameCount = fix.frameCount;
  o.masterRate = live.timecode.rate;
  o.offsetSeconds = live.settings.ltcOffsetMs / 1000;
  return o;
}

std::optional<ChaseObservation> SyncIn::fromMTC(const MTCObservation& mtc, const Context& live,
                                                const TransportStatus& transport) const {
  const uint64_t latency = ticksOf(live.outputLatencySeconds);
  const uint64_t host = mtc.hostTime > latency ? mtc.hostTime - latency : 0;
  const TimecodeRate rate = masterRate(mtc.rate, live.timecode.rate);
  const auto placed = place(host, transport, live.sampleRate);
  if (!placed) {
    return std::nullopt;
  }
  ChaseObservation o;
  o.songFrame =
      live.sampleRate *
          (live.settings.mtcOffsetMs / 1000 +
           (static_cast<double>(mtc.quarterFrames) / 4) / framesPerSecond(rate) -
           static_cast<double>(live.timecode.originFrames) / framesPerSecond(live.timecode.rate)) -
      placed->fraction;
  o.outputSample = placed->outputSample;
  o.hostTime = host;
  o.running = mtc.running;
  o.masterFrameCount = mtc.quarterFrames >> 2;
  o.masterRate = rate;
  o.offsetSeconds = live.settings.mtcOffsetMs / 1000;
  return o;
}

void SyncIn::process(uint64_t nowHost) {
  if (renderer_ == nullptr) {
    return;
  }
  const Context stored = currentContext();
  const Context live = stored.live(renderer_->readStatus().liveProgram);
  const ChaseSource source = live.settings.source;
  if (source != lastSource_) {
    lastSource_ = source;
    std::lock_guard guard(lock_);
    controller_.setSettings(live.settings);
    controller_.reset();
  }
  {
    std::lock_guard guard(lock_);
    controller_.setSettings(live.settings);
    controller_.refineThresholdSeconds = source == ChaseSource::mtc ? 0.004 : 0.0005;
  }
  auto drainMTC = [&] {
    if (midi_ != nullptr) {
      while (midi_->observations.pop()) {
      }
    }
  };
  auto drainLTC = [&] {
    while (ltcFixes_.pop()) {
    }
  };
  auto decide = [&](const std::optional<ChaseObservation>& o, const TransportStatus& t) {
    if (!o) {
      return;
    }
    ChaseAction action;
    {
      std::lock_guard guard(lock_);
      action = controller_.observe(*o, chaseContext(live, t));
    }
    deliver(action);
  };
  switch (source) {
    case ChaseSource::off:
      drainLTC();
      drainMTC();
      return;
    case ChaseSource::ltc: {
      drainMTC();
      const auto detected = rateAt(ltcDetectedRateIndex_.load());
      if (detected && framesPerSecond(*detected) != framesPerSecond(live.timecode.rate)) {
        drainLTC();
        std::lock_guard guard(lock_);
        controller_.reset();
        break;
      }
      while (auto fix = ltcFixes_.pop()) {
        const TransportStatus t = renderer_->readStatus();
        decide(fromFix(*fix, live, t), t);
      }
      break;
    }
    case ChaseSource::mtc:
      drainLTC();
      if (midi_ != nullptr) {
        while (auto mtc = midi_->observations.pop()) {
          const TransportStatus t = renderer_->readStatus();
          decide(fromMTC(*mtc, live, t), t);
        }
      }
      break;
  }
  ChaseAction action;
  {
    const TransportStatus t = renderer_->readStatus();
    std::lock_guard guard(lock_);
    action = controller_.tick(nowHost, chaseContext(live, t));
  }
  deliver(action);
}

std::string SyncIn::describe(const ChaseAction& action) {
  switch (action.kind) {
    case ChaseAction::Kind::locate:
      return fmt::format("locate → {} @ {}", action.songFrame, action.fireAt);
    case ChaseAction::Kind::correct:
      return fmt::format("correct → {} @ {}", action.songFrame, action.fireAt);
    case ChaseAction::Kind::select:
      return fmt::format("select → song {}", action.entry + 1);
    case ChaseAction::Kind::stop:
      return "stop";
    case ChaseAction::Kind::none:
      break;
  }
  return "";
}

void SyncIn::deliver(const ChaseAction& action) {
  if (action.kind == ChaseAction::Kind::none) {
    return;
  }
  std::function<void(const ChaseAction&)> callback;
  {
    std::lock_guard guard(lock_);
    status_.actionsIssued += 1;
    status_.lastAction = describe(action);
    callback = onAction_;
  }
  if (callback) {
    callback(action);
  }
}

SyncIn::Status SyncIn::readStatus() const {
  std::lock_guard guard(lock_);
  Status s = status_;
  s.chase = controller_.status();
  s.source = context_.settings.source;
  if (s.chase.errorFrames) {
    s.errorMs = *s.chase.errorFrames / context_.sampleRate * 1000;
  }
  if (s.chase.fittedErrorFrames) {
    s.fittedErrorMs = *s.chase.fittedErrorFrames / context_.sampleRate * 1000;
  }
  s.inputActive = s.source == ChaseSource::ltc && inputCallbacks_.load() > 0;
  s.inputChannels = context_.inputChannels;
  s.ltcChannel = context_.settings.ltcChannel;
  s.ltcFramesDecoded = ltcFrames_.load();
  s.ltcSyncErrors = ltcErrors_.load();
  s.ltcGlitches = ltcGlitches_.load();
  s.ltcInputPeak = inputPeak_.load();
  const float measured = ltcBitPeriod_.load();
  const float nominal = ltcNominalBitPeriod_.load();
  if (measured > 0 && nominal > 0 && s.ltcFramesDecoded >= 1) {
    s.ltcSpeedPercent = static_cast<double>(nominal) / static_cast<double>(measured) * 100;
  }
  s.ltcLastFrameCount = s.ltcFramesDecoded < 1 ? -1 : s.chase.lastMasterFrameCount;
  s.ltcDetectedRate = rateAt(ltcDetectedRateIndex_.load());
  s.ltcRateMismatch = s.ltcDetectedRate && framesPerSecond(*s.ltcDetectedRate) !=
                                               framesPerSecond(context_.timecode.rate);
  if (midi_ != nullptr) {
    s.midiSourceName = midi_->sourceName();
    const auto reader = midi_->readerStatus();
    s.mtcSequences = reader.sequences;
    s.mtcErrors = reader.errors;
    s.mtcJumps = reader.jumps;
    s.midiMessages = midi_->messagesReceived();
  }
  s.inputLatencyMs = context_.inputLatencySeconds * 1000;
  s.outputLatencyMs = context_.outputLatencySeconds * 1000;
  return s;
}

int64_t SyncIn::apply(TransportRenderer& renderer, StemStreamer& streamer,
                      const StemProgram* program, bool playing, uint64_t hostTime,
                      const ChaseAction& action, int64_t* dropped) {
  auto command = [&](TransportCommand::Kind kind) {
    TransportCommand c(kind);
    c.hostTime = hostTime;
    c.countInBeatsPerBar = 4;
    return c;
  };
  switch (action.kind) {
    case ChaseAction::Kind::locate:
    case ChaseAction::Kind::correct: {
      std::shared_ptr<StemProgram> first;
      if (program == nullptr) {
        first = streamer.firstProgram();
        program = first.get();
      }
      if (program == nullptr) {
        return 0;
      }
      const auto stageID = streamer.stage(0, *program, action.songFrame);
      if (!stageID) {
        // The staging will never happen: a seek to it would wait for
        // nothing, so the action is dropped whole.
        if (dropped != nullptr) {
          *dropped += 1;
        }
        return 0;
      }
      TransportCommand seek = command(TransportCommand::Kind::seek);
      seek.stageID = *stageID;
      seek.fireAt = action.fireAt;
      seek.targetFrame = action.songFrame;
      seek.continuous = action.kind == ChaseAction::Kind::correct;
      if (!renderer.push(seek) && dropped != nullptr) {
        *dropped += 1;
      }
      if (action.kind == ChaseAction::Kind::locate && !playing) {
        TransportCommand play = command(TransportCommand::Kind::play);
        play.fireAt = action.fireAt;
        if (!renderer.push(play) && dropped != nullptr) {
          *dropped += 1;
        }
      }
      return *stageID;
    }
    case ChaseAction::Kind::stop: {
      if (!renderer.push(command(TransportCommand::Kind::stop)) && dropped != nullptr) {
        *dropped += 1;
      }
      return 0;
    }
    case ChaseAction::Kind::select:
    case ChaseAction::Kind::none:
      break;
  }
  return 0;
}

}  // namespace tavrin
