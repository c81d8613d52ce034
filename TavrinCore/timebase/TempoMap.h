#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Json.h"

namespace tavrin {

struct Quantization;
struct WarpTime;

// A time signature. Beats are the denominator's note value: 6/8 counts six
// eighths to the bar, whatever the music's felt pulse.
struct Meter {
  int64_t numerator = 4;
  int64_t denominator = 4;

  static constexpr Meter common() { return Meter{4, 4}; }

  // 3840 ÷ denominator. A meter that does not validate (denominator 0, or one
  // so large the beat rounds to nothing) still answers at least one tick, so
  // no caller divides by zero; such a meter never reaches a tempo map.
  int64_t ticksPerBeat() const;
  // ticksPerBeat × numerator, with a numerator below 1 counted as 1.
  int64_t ticksPerBar() const;
  // Numerator 1…99 and a denominator that is a power of two from 1 to 64.
  bool isValid() const;
  // "7/8".
  std::string formatted() const;

  bool operator==(const Meter&) const = default;

  static Meter decode(const json::Reader& reader);
  json::Value encode() const;
};

// A tempo from a tick on, optionally ramping linearly (over ticks) to endBPM.
struct TempoEvent {
  int64_t tick = 0;
  double bpm = 120.0;
  std::optional<double> endBPM;
  // Length of the ramp; absent, 0 or negative: the ramp runs to the next event.
  std::optional<int64_t> rampTicks;

  // Where the ramp ends, given the next event's tick: absent when the event
  // does not ramp (or is the last one and has no rampTicks).
  std::optional<int64_t> rampEnd(std::optional<int64_t> nextTick) const;
  bool ramps() const { return endBPM.has_value() && *endBPM != bpm; }

  bool operator==(const TempoEvent&) const = default;

  static TempoEvent decode(const json::Reader& reader);
  json::Value encode() const;
};

// A meter from a bar on (bar index 0 is the song's first bar).
struct MeterEvent {
  int64_t barIndex = 0;
  Meter meter;

  bool operator==(const MeterEvent&) const = default;

  static MeterEvent decode(const json::Reader& reader);
  json::Value encode() const;
};

// Bar (displayed number), beat from 1, ticks into the beat.
struct MusicalPosition {
  int64_t bar = 1;
  int64_t beat = 1;
  int64_t tick = 0;
  int64_t ticksPerBeat = 960;
  Meter meter;

  double beatFraction() const;
  // "bar.beat.hh" with hh the hundredths of the beat, truncated: "3.2.25".
  std::string formatted() const;

  bool operator==(const MusicalPosition&) const = default;
};

// The musical time base of a song: tempo events (steps and linear ramps),
// meter events and the number shown for the first bar. An immutable value:
// every map that exists has validated, and holds a tempo at tick 0 and a meter
// at bar index 0. Conversions are binary searches over two tables built once
// in the constructor, so any thread may read a map without locking.
class TempoMap {
 public:
  static constexpr int64_t ticksPerQuarter = 960;
  static constexpr int64_t ticksPerWhole = 4 * ticksPerQuarter;
  static constexpr double minBPM = 1.0;
  static constexpr double maxBPM = 999.0;
  // The longest song the time base handles: 2^50 ticks (years of music at any
  // tempo). Event positions beyond it are refused; queried ticks are clamped
  // to it so that no tick, bar or frame arithmetic can overflow.
  static constexpr int64_t maxTick = int64_t{1} << 50;
  // The largest meter-event bar index, and the largest magnitude of the first
  // bar number. Even bars of 99/1 stay below maxTick.
  static constexpr int64_t maxBarIndex = (int64_t{1} << 31) - 1;

  struct TempoSegment {
    int64_t startTick = 0;
    double startSeconds = 0;
    double bpm0 = 120;
    double slope = 0;  // BPM per tick
    bool operator==(const TempoSegment&) const = default;
  };

  struct MeterSegment {
    int64_t startTick = 0;
    int64_t startBarIndex = 0;
    Meter meter;
    int64_t ticksPerBeat = 960;
    int64_t ticksPerBar = 3840;
    bool operator==(const MeterSegment&) const = default;
  };

  // Why a list of events does not make a map. The message is what the user
  // sees (for example when a song file holds a broken map).
  class ValidationError : public Error {
   public:
    enum class Kind {
      tempoOutOfRange,
      duplicateTempo,
      negativeTick,
      invalidMeter,
      duplicateMeter,
      negativeBar,
      noTempoAtStart,
      noMeterAtStart,
      // Positions beyond what the time base can count without overflow.
      tickTooLarge,
      barIndexTooLarge,
      firstBarOutOfRange,
    };

    static ValidationError tempoOutOfRange(int64_t tick, double bpm);
    static ValidationError duplicateTempo(int64_t tick);
    static ValidationError negativeTick(int64_t tick);
    static ValidationError invalidMeter(int64_t barIndex, Meter meter);
    static ValidationError duplicateMeter(int64_t barIndex);
    static ValidationError negativeBar(int64_t barIndex);
    static ValidationError noTempoAtStart();
    static ValidationError noMeterAtStart();
    static ValidationError tickTooLarge(int64_t tick);
    static ValidationError barIndexTooLarge(int64_t barIndex);
    static ValidationError firstBarOutOfRange(int64_t firstBarNumber);

    Kind kind() const { return kind_; }
    int64_t tick() const { return tick_; }
    double bpm() const { return bpm_; }
    int64_t barIndex() const { return barIndex_; }
    const Meter& meter() const { return meter_; }

    bool operator==(const ValidationError& other) const;

   private:
    ValidationError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Kind kind_;
    int64_t tick_ = 0;
    double bpm_ = 0;
    int64_t barIndex_ = 0;
    Meter meter_;
  };

  // The map of a new song: 120 BPM, 4/4, first bar 1.
  TempoMap();
  // Validates and builds the map; the lists may come in any order. Throws
  // ValidationError.
  TempoMap(std::vector<TempoEvent> tempo, std::vector<MeterEvent> meter,
           int64_t firstBarNumber = 1);
  // The same without throwing: absent when the events do not validate.
  static std::optional<TempoMap> make(std::vector<TempoEvent> tempo, std::vector<MeterEvent> meter,
                                      int64_t firstBarNumber = 1);

  static const TempoMap& defaultMap();

  // Older documents wrote a ramp's end as "endTick"; it reads into rampTicks.
  // Throws the reader's errors or a ValidationError.
  static TempoMap decode(const json::Reader& reader);
  json::Value encode() const;

  const std::vector<TempoEvent>& tempoEvents() const { return tempoEvents_; }
  const std::vector<MeterEvent>& meterEvents() const { return meterEvents_; }
  int64_t firstBarNumber() const { return firstBarNumber_; }
  const std::vector<TempoSegment>& tempoTable() const { return tempoTable_; }
  const std::vector<MeterSegment>& meterTable() const { return meterTable_; }

  // Equal events and first bar number (the tables follow from them).
  bool operator==(const TempoMap& other) const;

  // Conversions. Ticks below 0 count as 0 and seconds below 0 as 0 s; ticks
  // above maxTick count as maxTick. A time that is not a number counts as 0 s
  // and a sample rate that is not positive and finite gives frame 0 and tick 0.
  double seconds(int64_t tick) const;
  double secondsAtExactTick(double tick) const;
  double exactTick(double seconds) const;
  int64_t tickAtSeconds(double seconds) const;
  int64_t frame(int64_t tick, double sampleRate) const;
  int64_t tickAtFrame(int64_t frame, double sampleRate) const;
  double tempo(int64_t tick) const;
  Meter meter(int64_t tick) const;
  int64_t barIndex(int64_t tick) const;
  MusicalPosition position(int64_t tick) const;
  MusicalPosition musicalPosition(double seconds) const;
  MusicalPosition musicalPosition(int64_t frame, double sampleRate) const;
  // Displayed bar number (below the first counts as the first), beat from 1,
  // ticks into the beat; beats and ticks beyond the bar run on into the next.
  int64_t tick(int64_t bar, int64_t beat, int64_t tickInBeat = 0) const;
  double seconds(int64_t bar, int64_t beat) const;
  int64_t frame(int64_t bar, int64_t beat, double sampleRate) const;
  // Lowest tempo between two ticks (either order), ramps and steps included.
  double minTempo(int64_t fromTick, int64_t toTick) const;

  // The map as heard under a constant tempo ratio: same ticks, meters and
  // first bar, every tempo multiplied (kept within 1…999 BPM). A ratio of 1,
  // or one that is not positive and finite, gives the map unchanged.
  TempoMap scaled(double ratio) const;
  // The map as heard under a warp time with ramps. Inside an input tempo ramp
  // the played tempo is drawn in linear pieces of at most a quarter note.
  TempoMap played(const WarpTime& warp) const;

  // The beat line, and the bar line, nearest to a time (seconds below 0
  // count as 0); exactly halfway goes to the earlier line.
  int64_t nearestBeat(double seconds) const;
  int64_t nearestBarLine(double seconds) const;
  // Start tick of a zero-based bar index (below 0 counts as 0; clamped to
  // maxTick).
  int64_t tickAtBarIndex(int64_t barIndex) const;
  // The first line of the quantization grid strictly after the tick.
  int64_t nextLine(int64_t after, const Quantization& quantization) const;
  // The line of the grid at or before the tick.
  int64_t snap(int64_t tick, const Quantization& quantization) const;

  // The meter segment in force at a tick (clamped to 0 … maxTick) and at a bar
  // index.
  const MeterSegment& meterSegment(int64_t tick) const;
  const MeterSegment& meterSegmentAtBarIndex(int64_t barIndex) const;

 private:
  const TempoSegment& tempoSegmentAtTick(int64_t wholeTick) const;
  const TempoSegment& tempoSegmentAtSeconds(double seconds) const;
  static double clampSeconds(double seconds);

  std::vector<TempoEvent> tempoEvents_;
  std::vector<MeterEvent> meterEvents_;
  int64_t firstBarNumber_ = 1;
  std::vector<TempoSegment> tempoTable_;
  std::vector<MeterSegment> meterTable_;
};

// Prints a double the way messages show a tempo: the shortest text that
// reads back to the same value, with at least one digit after the point
// (1000.0, 0.5), exponent form for extreme magnitudes (1e-05, 1e+16).
std::string formatShortestDouble(double value);

}  // namespace tavrin

template <>
struct std::hash<tavrin::Meter> {
  size_t operator()(const tavrin::Meter& m) const noexcept;
};
template <>
struct std::hash<tavrin::TempoEvent> {
  size_t operator()(const tavrin::TempoEvent& e) const noexcept;
};
template <>
struct std::hash<tavrin::MeterEvent> {
  size_t operator()(const tavrin::MeterEvent& e) const noexcept;
};
template <>
struct std::hash<tavrin::MusicalPosition> {
  size_t operator()(const tavrin::MusicalPosition& p) const noexcept;
};
template <>
struct std::hash<tavrin::TempoMap> {
  size_t operator()(const tavrin::TempoMap& map) const noexcept;
};
