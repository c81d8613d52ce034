#include "TavrinCore/transport/SyncOutScheduler.h"

#include <algorithm>
#include <cmath>

#include "TavrinCore/sync/MIDISync.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

using namespace timemath;

namespace {

constexpr int64_t kNever = kInt64Max;

SyncEvent event(int64_t at, SyncEvent::Kind kind, std::initializer_list<uint8_t> bytes) {
  SyncEvent e;
  e.sampleTime = at;
  e.kind = kind;
  e.count = static_cast<int32_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), e.bytes.begin());
  return e;
}

// A time's sample, or the largest count when it is none a clock can reach.
int64_t finiteSample(double samples) {
  if (std::isnan(samples)) return kNever;
  return roundedInt64(samples);
}

}  // namespace

SyncOutScheduler::Clock SyncOutScheduler::Clock::of(const TransportClock& c) {
  return {c.sampleRate, c.isPlaying, c.anchorSeconds, c.anchorSampleTime,
          &c.tempoMap,  c.timecode,  c.generation};
}

double SyncOutScheduler::Clock::seconds(int64_t sampleTime) const {
  if (!isPlaying) return anchorSeconds;
  return anchorSeconds +
         static_cast<double>(std::max<int64_t>(saturatingSub(sampleTime, anchorSampleTime), 0)) /
             sampleRate;
}

int64_t SyncOutScheduler::Clock::sampleTime(double seconds) const {
  if (!isPlaying) return anchorSampleTime;
  return saturatingAdd(anchorSampleTime, finiteSample(sampleRate * (seconds - anchorSeconds)));
}

std::optional<Timecode> SyncOutScheduler::Status::lastMTC() const {
  if (lastMTCFrameCount < 0) return std::nullopt;
  return Timecode::fromFrameCount(lastMTCFrameCount, lastMTCRate);
}

bool SyncOutScheduler::Sink::append(const SyncEvent& e) const {
  if (!hasRoom()) return false;
  events[(*count)++] = e;
  return true;
}

SyncOutScheduler::SyncOutScheduler(const Clock& clock, const SyncOutSettings& settings)
    : clock_(clock), settings_(settings) {}

void SyncOutScheduler::update(const Clock& clock) noexcept {
  if (!pending_ && clock.generation == clock_.generation) {
    clock_ = clock;
    return;
  }
  pending_ = clock;
}

void SyncOutScheduler::update(const SyncOutSettings& settings) noexcept {
  if (settings.mtcEnabled != settings_.mtcEnabled ||
      settings.mtcOffsetSeconds != settings_.mtcOffsetSeconds)
    mtcNeedsLocate_ = true;
  if (settings.clockEnabled != settings_.clockEnabled ||
      settings.clockOffsetSeconds != settings_.clockOffsetSeconds)
    clockNeedsLocate_ = true;
  settings_ = settings;
}

int64_t SyncOutScheduler::quarterDue(int64_t quarter) const {
  const TimecodeDomain& d = clock_.timecode;
  const double frame = static_cast<double>(quarter) / 4.0 - static_cast<double>(d.originFrames);
  return clock_.sampleTime(frame / framesPerSecond(d.rate) - settings_.mtcOffsetSeconds);
}

int64_t SyncOutScheduler::clockDue(int64_t n) const {
  const double seconds =
      clock_.tempoMap ? clock_.tempoMap->seconds(saturatingMul(n, MIDIClock::ticksPerClock)) : 0.0;
  return clock_.sampleTime(seconds - settings_.clockOffsetSeconds);
}

bool SyncOutScheduler::appendLocate(const Sink& sink, const SyncEvent& e) noexcept {
  if (sink.append(e)) return true;
  status_.locateEventsLost += 1;
  return false;
}

void SyncOutScheduler::render(int64_t from, int64_t to, const Sink& sink) noexcept {
  // A stop lost to a full buffer would leave a drum machine running: it goes
  // out first now.
  if (stopOwed_ && sink.append(event(from, SyncEvent::Kind::clockStop, {MIDIClock::stop})))
    stopOwed_ = false;

  int64_t start = from;
  if (pending_) {
    const int64_t anchor = pending_->anchorSampleTime;
    if (to < anchor) {
      produce(to, sink);
      return;
    }
    if (from < anchor) {
      produce(anchor, sink);
      start = anchor;
    } else if (anchor < from && pending_->isPlaying) {
      status_.lateLocates += 1;
    }
    clock_ = *pending_;
    pending_.reset();
  }
  if (!locatedGeneration_ || *locatedGeneration_ != clock_.generation) {
    locatedGeneration_ = clock_.generation;
    mtcNeedsLocate_ = true;
    clockNeedsLocate_ = true;
  }
  // MTC first: at one sample the full frame precedes stop, song position and
  // continue.
  if (mtcNeedsLocate_) locateMTC(start, sink);
  if (clockNeedsLocate_) locateClock(start, sink);
  produce(to, sink);
}

void SyncOutScheduler::produce(int64_t bound, const Sink& sink) noexcept {
  if (!clock_.isPlaying) return;
  while (sink.hasRoom()) {
    const int64_t tq = mtcRunning_ ? quarterDue(nextQuarter_) : kNever;
    const int64_t tc = clockRunning_ ? clockDue(nextClock_) : kNever;
    if (!(tq < bound) && !(tc < bound)) return;
    if (tc < tq) {
      sink.append(event(tc, SyncEvent::Kind::clock, {MIDIClock::clock}));
      status_.clocksSent += 1;
      nextClock_ += 1;
    } else {
      // Every sequence of eight starts on an even frame and carries it.
      const Timecode carried =
          Timecode::fromFrameCount(2 * (nextQuarter_ / 8), clock_.timecode.rate);
      const auto piece = static_cast<int>(nextQuarter_ % 8);
      sink.append(event(tq, SyncEvent::Kind::mtcQuarterFrame,
                        {0xF1, MTC::quarterFrameData(piece, carried)}));
      if (piece == 0) {
        status_.lastMTCFrameCount = nextQuarter_ / 4;
        status_.lastMTCRate = clock_.timecode.rate;
      }
      status_.quarterFramesSent += 1;
      nextQuarter_ += 1;
    }
  }
}

void SyncOutScheduler::locateMTC(int64_t at, const Sink& sink) noexcept {
  mtcNeedsLocate_ = false;
  mtcRunning_ = false;
  status_.mtcRunning = false;
  if (!settings_.mtcEnabled) return;
  const TimecodeDomain& d = clock_.timecode;
  // A stopped transport still tells the receivers where it stands.
  int64_t frame = d.frameCount(clock_.seconds(at) + settings_.mtcOffsetSeconds);
  const auto bytes = MTC::fullFrameBytes(Timecode::fromFrameCount(frame, d.rate));
  SyncEvent full;
  full.sampleTime = at;
  full.kind = SyncEvent::Kind::mtcFullFrame;
  full.count = 10;
  std::copy(bytes.begin(), bytes.end(), full.bytes.begin());
  if (appendLocate(sink, full)) status_.fullFramesSent += 1;
  if (!clock_.isPlaying) return;
  if (quarterDue(saturatingMul(frame, 4)) < at) frame += 1;
  if (frame % 2 != 0) frame += 1;
  nextQuarter_ = saturatingMul(frame, 4);
  mtcRunning_ = true;
  status_.mtcRunning = true;
}

void SyncOutScheduler::locateClock(int64_t at, const Sink& sink) noexcept {
  clockNeedsLocate_ = false;
  const bool wasRunning = clockRunning_;
  clockRunning_ = false;
  status_.clockRunning = false;
  const auto stop = [&] {
    if (!appendLocate(sink, event(at, SyncEvent::Kind::clockStop, {MIDIClock::stop})))
      stopOwed_ = true;
  };
  if (!settings_.clockEnabled) {
    if (wasRunning) stop();
    return;
  }
  if (!clock_.isPlaying) {
    stop();
    return;
  }
  if (wasRunning) stop();
  const double x =
      clock_.tempoMap
          ? clock_.tempoMap->exactTick(clock_.seconds(at) + settings_.clockOffsetSeconds)
          : 0.0;
  const int64_t p = roundedInt64(x);
  if (p <= 0) {
    appendLocate(sink, event(at, SyncEvent::Kind::clockStart, {MIDIClock::start}));
    status_.lastSongPositionBeats = 0;
  } else {
    const auto bytes = MIDIClock::songPositionPointerBytes(p);
    appendLocate(sink, event(at, SyncEvent::Kind::songPosition, {bytes[0], bytes[1], bytes[2]}));
    appendLocate(sink, event(at, SyncEvent::Kind::clockContinue, {MIDIClock::continueByte}));
    status_.lastSongPositionBeats = MIDIClock::songPositionBeats(p);
  }
  int64_t n = ceiledInt64(x / static_cast<double>(MIDIClock::ticksPerClock));
  if (clockDue(n) < at) n += 1;
  nextClock_ = std::max<int64_t>(n, 0);
  clockRunning_ = true;
  status_.clockRunning = true;
}

}  // namespace tavrin
