#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "TavrinCore/sync/SyncEvent.h"
#include "TavrinCore/sync/SyncOutSettings.h"
#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/sync/TimecodeDomain.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/transport/TransportClock.h"

namespace tavrin {

// Places MIDI clock, MTC and song position on exact sample times for the
// renderer's sync output. The renderer owns one, hands it every new clock and
// settings value, and asks it once per callback for the events of the
// block's span; it then adds the markers' MIDI, stamps host times and queues
// everything for the MIDI sender.
//
// Render thread: no allocation, no locks, no waits. The tempo map a clock
// points to belongs to the configuration the renderer holds, which outlives
// every clock taken from it.
class SyncOutScheduler {
 public:
  // The transport's clock as the render thread holds it: the map by pointer,
  // so handing one over copies nothing that allocates.
  struct Clock {
    double sampleRate = 48000.0;
    bool isPlaying = false;
    double anchorSeconds = 0.0;
    int64_t anchorSampleTime = 0;
    const TempoMap* tempoMap = nullptr;
    TimecodeDomain timecode;
    uint64_t generation = 0;

    // A view of a clock; the clock must outlive it.
    static Clock of(const TransportClock& clock);
    double seconds(int64_t sampleTime) const;
    int64_t sampleTime(double seconds) const;
    bool operator==(const Clock&) const = default;
  };

  struct Status {
    int64_t quarterFramesSent = 0;
    int64_t fullFramesSent = 0;
    int64_t clocksSent = 0;
    int64_t lastSongPositionBeats = -1;
    int64_t lastMTCFrameCount = -1;
    TimecodeRate lastMTCRate = TimecodeRate::fps30;
    bool clockRunning = false;
    bool mtcRunning = false;
    int64_t lateLocates = 0;
    // Locate messages (full frames, stops, song positions) that found the
    // buffer full. A stop is sent again at the next render.
    int64_t locateEventsLost = 0;

    std::optional<Timecode> lastMTC() const;
    bool operator==(const Status&) const = default;
  };

  SyncOutScheduler(const Clock& clock, const SyncOutSettings& settings);

  // Same generation and nothing pending: replaces the clock at once (a new
  // tempo map or anchor on the same timeline). Otherwise it waits for its
  // anchor sample, where both outputs locate.
  void update(const Clock& clock) noexcept;
  // Points the clocks held at the tempo map of a newly adopted
  // configuration, so none outlives the configuration it came from.
  void retarget(const TempoMap* map) noexcept {
    clock_.tempoMap = map;
    if (pending_) pending_->tempoMap = map;
  }
  // A changed output locates that output at the next render.
  void update(const SyncOutSettings& settings) noexcept;

  // Appends the events due in [from, to); events held back by a full buffer
  // earlier come first, with their own times.
  template <size_t Capacity>
  void render(int64_t from, int64_t to, SyncEventBuffer<Capacity>& buffer) noexcept {
    Sink sink{buffer.events.data(), &buffer.count, Capacity};
    render(from, to, sink);
  }

  const Clock& clock() const { return clock_; }
  const SyncOutSettings& settings() const { return settings_; }
  const Status& status() const { return status_; }
  void resetStatistics() { status_.lateLocates = 0; }

 private:
  struct Sink {
    SyncEvent* events;
    size_t* count;
    size_t capacity;
    bool hasRoom() const { return *count < capacity; }
    bool append(const SyncEvent& event) const;
  };

  void render(int64_t from, int64_t to, const Sink& sink) noexcept;
  void produce(int64_t bound, const Sink& sink) noexcept;
  void locateMTC(int64_t at, const Sink& sink) noexcept;
  void locateClock(int64_t at, const Sink& sink) noexcept;
  bool appendLocate(const Sink& sink, const SyncEvent& event) noexcept;
  int64_t quarterDue(int64_t quarter) const;
  int64_t clockDue(int64_t clock) const;

  Clock clock_;
  SyncOutSettings settings_;
  Status status_;
  std::optional<uint64_t> locatedGeneration_;
  bool mtcNeedsLocate_ = true;
  bool clockNeedsLocate_ = true;
  int64_t nextQuarter_ = 0;
  int64_t nextClock_ = 0;
  bool mtcRunning_ = false;
  bool clockRunning_ = false;
  bool stopOwed_ = false;
  std::optional<Clock> pending_;
};

}  // namespace tavrin
