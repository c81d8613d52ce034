#include "TavrinCore/timebase/TempoMap.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "TavrinCore/timebase/Quantization.h"
#include "TavrinCore/timebase/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace T = texts::timebase;
using namespace timemath;

namespace {

// Seconds per tick at one BPM: a quarter of 960 ticks lasts 60 s at 1 BPM.
constexpr double kSecondsPerTickBPM = 60.0 / static_cast<double>(TempoMap::ticksPerQuarter);

bool bpmInRange(double bpm) {
  return std::isfinite(bpm) && bpm >= TempoMap::minBPM && bpm <= TempoMap::maxBPM;
}

int64_t clampTick(int64_t tick) {
  return std::clamp<int64_t>(tick, 0, TempoMap::maxTick);
}

// Seconds covered by d ticks from a point at tempo b with slope k (BPM per
// tick). log1p keeps gentle ramps as exact as steady tempos.
double secondsOver(double d, double b, double k) {
  if (k == 0) return d * kSecondsPerTickBPM / b;
  return kSecondsPerTickBPM * std::log1p(k * d / b) / k;
}

// Ticks covered by u seconds from a point at tempo b with slope k.
double ticksOver(double u, double b, double k) {
  if (k == 0) return b * u / kSecondsPerTickBPM;
  return (b / k) * std::expm1(u * k / kSecondsPerTickBPM);
}

size_t hashCombine(size_t seed, size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

std::string formatShortestDouble(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // The JSON writer prints doubles exactly this way (shortest round trip,
  // ".0" on whole numbers, exponent below 1e-4 and from 1e16 on).
  return json::Value(value).dump();
}

// MARK: Meter

int64_t Meter::ticksPerBeat() const {
  if (denominator < 1) return TempoMap::ticksPerWhole;
  return std::max<int64_t>(TempoMap::ticksPerWhole / denominator, 1);
}

int64_t Meter::ticksPerBar() const {
  return saturatingMul(ticksPerBeat(), std::max<int64_t>(numerator, 1));
}

bool Meter::isValid() const {
  if (numerator < 1 || numerator > 99) return false;
  switch (denominator) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
    case 64:
      return true;
    default:
      return false;
  }
}

std::string Meter::formatted() const {
  return fmt::format("{}/{}", numerator, denominator);
}

Meter Meter::decode(const json::Reader& reader) {
  return Meter{reader.integer("numerator"), reader.integer("denominator")};
}

json::Value Meter::encode() const {
  json::Value v = json::Value::object();
  v["numerator"] = numerator;
  v["denominator"] = denominator;
  return v;
}

// MARK: TempoEvent

std::optional<int64_t> TempoEvent::rampEnd(std::optional<int64_t> nextTick) const {
  if (!ramps()) return std::nullopt;
  if (rampTicks && *rampTicks >= 1) {
    const int64_t end = saturatingAdd(tick, *rampTicks);
    return nextTick ? std::min(end, *nextTick) : end;
  }
  return nextTick;
}

TempoEvent TempoEvent::decode(const json::Reader& reader) {
  TempoEvent e;
  e.tick = reader.integer("tick");
  e.bpm = reader.number("bpm");
  e.endBPM = reader.optNumber("endBPM");
  e.rampTicks = reader.optInteger("rampTicks");
  if (!e.rampTicks) {
    // Older files stored where the ramp ends instead of its length.
    if (auto endTick = reader.optInteger("endTick"))
      e.rampTicks = std::max<int64_t>(saturatingSub(*endTick, e.tick), 1);
  }
  return e;
}

json::Value TempoEvent::encode() const {
  json::Value v = json::Value::object();
  v["tick"] = tick;
  v["bpm"] = bpm;
  if (endBPM) v["endBPM"] = *endBPM;
  if (rampTicks) v["rampTicks"] = *rampTicks;
  return v;
}

// MARK: MeterEvent

MeterEvent MeterEvent::decode(const json::Reader& reader) {
  return MeterEvent{reader.integer("barIndex"), Meter::decode(reader.object("meter"))};
}

json::Value MeterEvent::encode() const {
  json::Value v = json::Value::object();
  v["barIndex"] = barIndex;
  v["meter"] = meter.encode();
  return v;
}

// MARK: MusicalPosition

double MusicalPosition::beatFraction() const {
  if (ticksPerBeat == 0) return 0;
  return static_cast<double>(tick) / static_cast<double>(ticksPerBeat);
}

std::string MusicalPosition::formatted() const {
  const double hundredths = std::trunc(beatFraction() * 100.0);
  return fmt::format("{}.{}.{:02}", bar, beat, static_cast<int64_t>(hundredths));
}

// MARK: ValidationError

using VE = TempoMap::ValidationError;

VE VE::tempoOutOfRange(int64_t tick, double bpm) {
  VE e(Kind::tempoOutOfRange,
       fmt::format(fmt::runtime(T::kTempoOutOfRange), formatShortestDouble(bpm), tick,
                   formatShortestDouble(TempoMap::minBPM), formatShortestDouble(TempoMap::maxBPM)));
  e.tick_ = tick;
  e.bpm_ = bpm;
  return e;
}

VE VE::duplicateTempo(int64_t tick) {
  VE e(Kind::duplicateTempo, fmt::format(fmt::runtime(T::kDuplicateTempo), tick));
  e.tick_ = tick;
  return e;
}

VE VE::negativeTick(int64_t tick) {
  VE e(Kind::negativeTick, fmt::format(fmt::runtime(T::kNegativeTick), tick));
  e.tick_ = tick;
  return e;
}

VE VE::invalidMeter(int64_t barIndex, Meter meter) {
  VE e(Kind::invalidMeter,
       fmt::format(fmt::runtime(T::kInvalidMeter), meter.numerator, meter.denominator, barIndex));
  e.barIndex_ = barIndex;
  e.meter_ = meter;
  return e;
}

VE VE::duplicateMeter(int64_t barIndex) {
  VE e(Kind::duplicateMeter, fmt::format(fmt::runtime(T::kDuplicateMeter), barIndex));
  e.barIndex_ = barIndex;
  return e;
}

VE VE::negativeBar(int64_t barIndex) {
  VE e(Kind::negativeBar, fmt::format(fmt::runtime(T::kNegativeBar), barIndex));
  e.barIndex_ = barIndex;
  return e;
}

VE VE::noTempoAtStart() {
  return VE(Kind::noTempoAtStart, T::kNoTempoAtStart);
}

VE VE::noMeterAtStart() {
  return VE(Kind::noMeterAtStart, T::kNoMeterAtStart);
}

VE VE::tickTooLarge(int64_t tick) {
  VE e(Kind::tickTooLarge, fmt::format(fmt::runtime(T::kTickTooLarge), tick, TempoMap::maxTick));
  e.tick_ = tick;
  return e;
}

VE VE::barIndexTooLarge(int64_t barIndex) {
  VE e(Kind::barIndexTooLarge,
       fmt::format(fmt::runtime(T::kBarIndexTooLarge), barIndex, TempoMap::maxBarIndex));
  e.barIndex_ = barIndex;
  return e;
}

VE VE::firstBarOutOfRange(int64_t firstBarNumber) {
  VE e(Kind::firstBarOutOfRange, fmt::format(fmt::runtime(T::kFirstBarOutOfRange), firstBarNumber,
                                             TempoMap::maxBarIndex, TempoMap::maxBarIndex));
  e.barIndex_ = firstBarNumber;
  return e;
}

bool VE::operator==(const ValidationError& other) const {
  // A NaN tempo is the same failure as another NaN tempo.
  const bool sameBPM = bpm_ == other.bpm_ || (std::isnan(bpm_) && std::isnan(other.bpm_));
  return kind_ == other.kind_ && tick_ == other.tick_ && sameBPM && barIndex_ == other.barIndex_ &&
         meter_ == other.meter_;
}

// MARK: Construction

TempoMap::TempoMap() : TempoMap(defaultMap()) {}

const TempoMap& TempoMap::defaultMap() {
  static const TempoMap map(
      std::vector<TempoEvent>{TempoEvent{0, 120.0, std::nullopt, std::nullopt}},
      std::vector<MeterEvent>{MeterEvent{0, Meter::common()}}, 1);
  return map;
}

TempoMap::TempoMap(std::vector<TempoEvent> tempo, std::vector<MeterEvent> meter,
                   int64_t firstBarNumber) {
  std::stable_sort(tempo.begin(), tempo.end(),
                   [](const TempoEvent& a, const TempoEvent& b) { return a.tick < b.tick; });
  std::stable_sort(meter.begin(), meter.end(), [](const MeterEvent& a, const MeterEvent& b) {
    return a.barIndex < b.barIndex;
  });

  if (!tempo.empty() && tempo.front().tick < 0) throw VE::negativeTick(tempo.front().tick);
  if (!meter.empty() && meter.front().barIndex < 0) throw VE::negativeBar(meter.front().barIndex);
  if (tempo.empty() || tempo.front().tick != 0) throw VE::noTempoAtStart();
  if (meter.empty() || meter.front().barIndex != 0) throw VE::noMeterAtStart();

  for (size_t i = 0; i < tempo.size(); ++i) {
    const TempoEvent& e = tempo[i];
    if (!bpmInRange(e.bpm)) throw VE::tempoOutOfRange(e.tick, e.bpm);
    if (e.endBPM && !bpmInRange(*e.endBPM)) throw VE::tempoOutOfRange(e.tick, *e.endBPM);
    if (i > 0 && e.tick == tempo[i - 1].tick) throw VE::duplicateTempo(e.tick);
    if (e.tick > maxTick) throw VE::tickTooLarge(e.tick);
  }

  if (!meter.front().meter.isValid()) throw VE::invalidMeter(0, meter.front().meter);
  for (size_t i = 1; i < meter.size(); ++i) {
    const MeterEvent& e = meter[i];
    if (e.barIndex < 0) throw VE::negativeBar(e.barIndex);
    if (!e.meter.isValid()) throw VE::invalidMeter(e.barIndex, e.meter);
    if (e.barIndex == meter[i - 1].barIndex) throw VE::duplicateMeter(e.barIndex);
    if (e.barIndex > maxBarIndex) throw VE::barIndexTooLarge(e.barIndex);
  }
  if (firstBarNumber > maxBarIndex || firstBarNumber < -maxBarIndex)
    throw VE::firstBarOutOfRange(firstBarNumber);

  // Meter table. Bar indices are at most maxBarIndex and bars at most 99
  // whole notes long, so start ticks stay below maxTick.
  meterTable_.reserve(meter.size());
  for (const MeterEvent& e : meter) {
    MeterSegment seg;
    if (!meterTable_.empty()) {
      const MeterSegment& prev = meterTable_.back();
      seg.startTick = prev.startTick + (e.barIndex - prev.startBarIndex) * prev.ticksPerBar;
    }
    seg.startBarIndex = e.barIndex;
    seg.meter = e.meter;
    seg.ticksPerBeat = e.meter.ticksPerBeat();
    seg.ticksPerBar = e.meter.ticksPerBar();
    meterTable_.push_back(seg);
  }

  // Tempo table: one segment per event, plus a steady one where a ramp ends
  // before the next event.
  tempoTable_.reserve(tempo.size() * 2);
  double s = 0.0;
  for (size_t i = 0; i < tempo.size(); ++i) {
    const TempoEvent& e = tempo[i];
    const std::optional<int64_t> next =
        i + 1 < tempo.size() ? std::optional<int64_t>(tempo[i + 1].tick) : std::nullopt;
    const std::optional<int64_t> r = e.rampEnd(next);
    if (!r) {
      tempoTable_.push_back({e.tick, s, e.bpm, 0.0});
      if (next) s += secondsOver(static_cast<double>(*next - e.tick), e.bpm, 0.0);
      continue;
    }
    const double length = static_cast<double>(*r - e.tick);
    const double k = (*e.endBPM - e.bpm) / length;
    tempoTable_.push_back({e.tick, s, e.bpm, k});
    s += secondsOver(length, e.bpm, k);
    if (next && *r == *next) continue;
    tempoTable_.push_back({*r, s, *e.endBPM, 0.0});
    if (next) s += secondsOver(static_cast<double>(*next - *r), *e.endBPM, 0.0);
  }

  tempoEvents_ = std::move(tempo);
  meterEvents_ = std::move(meter);
  firstBarNumber_ = firstBarNumber;
}

std::optional<TempoMap> TempoMap::make(std::vector<TempoEvent> tempo, std::vector<MeterEvent> meter,
                                       int64_t firstBarNumber) {
  try {
    return TempoMap(std::move(tempo), std::move(meter), firstBarNumber);
  } catch (const ValidationError&) {
    return std::nullopt;  // the caller keeps the map it had
  }
}

TempoMap TempoMap::decode(const json::Reader& reader) {
  std::vector<TempoEvent> tempo;
  for (const json::Reader& r : reader.array("tempoEvents")) tempo.push_back(TempoEvent::decode(r));
  std::vector<MeterEvent> meter;
  for (const json::Reader& r : reader.array("meterEvents")) meter.push_back(MeterEvent::decode(r));
  const int64_t first = reader.optInteger("firstBarNumber").value_or(1);
  return TempoMap(std::move(tempo), std::move(meter), first);
}

json::Value TempoMap::encode() const {
  json::Value tempo = json::Value::array();
  for (const TempoEvent& e : tempoEvents_) tempo.push_back(e.encode());
  json::Value meter = json::Value::array();
  for (const MeterEvent& e : meterEvents_) meter.push_back(e.encode());
  json::Value v = json::Value::object();
  v["tempoEvents"] = std::move(tempo);
  v["meterEvents"] = std::move(meter);
  v["firstBarNumber"] = firstBarNumber_;
  return v;
}

bool TempoMap::operator==(const TempoMap& other) const {
  return tempoEvents_ == other.tempoEvents_ && meterEvents_ == other.meterEvents_ &&
         firstBarNumber_ == other.firstBarNumber_;
}

// MARK: Lookups

const TempoMap::TempoSegment& TempoMap::tempoSegmentAtTick(int64_t wholeTick) const {
  auto it = std::upper_bound(tempoTable_.begin(), tempoTable_.end(), wholeTick,
                             [](int64_t t, const TempoSegment& seg) { return t < seg.startTick; });
  return it == tempoTable_.begin() ? tempoTable_.front() : *(it - 1);
}

const TempoMap::TempoSegment& TempoMap::tempoSegmentAtSeconds(double seconds) const {
  auto it =
      std::upper_bound(tempoTable_.begin(), tempoTable_.end(), seconds,
                       [](double s, const TempoSegment& seg) { return s < seg.startSeconds; });
  return it == tempoTable_.begin() ? tempoTable_.front() : *(it - 1);
}

const TempoMap::MeterSegment& TempoMap::meterSegment(int64_t tick) const {
  const int64_t t = clampTick(tick);
  auto it = std::upper_bound(
      meterTable_.begin(), meterTable_.end(), t,
      [](int64_t value, const MeterSegment& seg) { return value < seg.startTick; });
  return it == meterTable_.begin() ? meterTable_.front() : *(it - 1);
}

const TempoMap::MeterSegment& TempoMap::meterSegmentAtBarIndex(int64_t barIndex) const {
  auto it = std::upper_bound(
      meterTable_.begin(), meterTable_.end(), barIndex,
      [](int64_t value, const MeterSegment& seg) { return value < seg.startBarIndex; });
  return it == meterTable_.begin() ? meterTable_.front() : *(it - 1);
}

double TempoMap::clampSeconds(double seconds) {
  if (std::isnan(seconds) || seconds < 0) return 0;
  return seconds;
}

// MARK: Conversions

double TempoMap::seconds(int64_t tick) const {
  const int64_t t = clampTick(tick);
  const TempoSegment& seg = tempoSegmentAtTick(t);
  return seg.startSeconds +
         secondsOver(static_cast<double>(t - seg.startTick), seg.bpm0, seg.slope);
}

double TempoMap::secondsAtExactTick(double tick) const {
  double t = std::isnan(tick) ? 0.0 : std::clamp(tick, 0.0, static_cast<double>(maxTick));
  const TempoSegment& seg = tempoSegmentAtTick(static_cast<int64_t>(std::floor(t)));
  return seg.startSeconds +
         secondsOver(t - static_cast<double>(seg.startTick), seg.bpm0, seg.slope);
}

double TempoMap::exactTick(double seconds) const {
  const double s = clampSeconds(seconds);
  const TempoSegment& seg = tempoSegmentAtSeconds(s);
  return static_cast<double>(seg.startTick) + ticksOver(s - seg.startSeconds, seg.bpm0, seg.slope);
}

int64_t TempoMap::tickAtSeconds(double seconds) const {
  return clampTick(roundedInt64(exactTick(seconds)));
}

int64_t TempoMap::frame(int64_t tick, double sampleRate) const {
  if (!(sampleRate > 0) || !std::isfinite(sampleRate)) return 0;
  return roundedInt64(sampleRate * seconds(tick));
}

int64_t TempoMap::tickAtFrame(int64_t frame, double sampleRate) const {
  if (!(sampleRate > 0) || !std::isfinite(sampleRate)) return 0;
  return tickAtSeconds(static_cast<double>(frame) / sampleRate);
}

double TempoMap::tempo(int64_t tick) const {
  const int64_t t = clampTick(tick);
  const TempoSegment& seg = tempoSegmentAtTick(t);
  return seg.bpm0 + seg.slope * static_cast<double>(t - seg.startTick);
}

TempoMap::TickAndTempo TempoMap::tickAndTempoAtSeconds(double seconds) const {
  const double s = clampSeconds(seconds);
  const TempoSegment& found = tempoSegmentAtSeconds(s);
  const double exact = static_cast<double>(found.startTick) +
                       ticksOver(s - found.startSeconds, found.bpm0, found.slope);
  const int64_t t = clampTick(roundedInt64(exact));
  // Rounding can carry the tick across a segment start: step to the segment
  // a search by tick would give (the last one starting at or before it).
  auto i = static_cast<size_t>(&found - tempoTable_.data());
  while (i + 1 < tempoTable_.size() && tempoTable_[i + 1].startTick <= t) ++i;
  while (i > 0 && tempoTable_[i].startTick > t) --i;
  const TempoSegment& seg = tempoTable_[i];
  return {t, seg.bpm0 + seg.slope * static_cast<double>(t - seg.startTick)};
}

Meter TempoMap::meter(int64_t tick) const {
  return meterSegment(tick).meter;
}

int64_t TempoMap::barIndex(int64_t tick) const {
  const int64_t t = clampTick(tick);
  const MeterSegment& seg = meterSegment(t);
  return seg.startBarIndex + (t - seg.startTick) / seg.ticksPerBar;
}

MusicalPosition TempoMap::position(int64_t tick) const {
  const int64_t t = clampTick(tick);
  const MeterSegment& seg = meterSegment(t);
  const int64_t d = t - seg.startTick;
  const int64_t bars = timemath::nonNegativeQuotient(d, seg.ticksPerBar);
  const int64_t r = d - bars * seg.ticksPerBar;
  const int64_t beatIndex = timemath::nonNegativeQuotient(r, seg.ticksPerBeat);
  MusicalPosition p;
  p.bar = seg.startBarIndex + bars + firstBarNumber_;
  p.beat = beatIndex + 1;
  p.tick = r - beatIndex * seg.ticksPerBeat;
  p.ticksPerBeat = seg.ticksPerBeat;
  p.meter = seg.meter;
  return p;
}

MusicalPosition TempoMap::musicalPosition(double seconds) const {
  return position(tickAtSeconds(seconds));
}

MusicalPosition TempoMap::musicalPosition(int64_t frame, double sampleRate) const {
  return position(tickAtFrame(frame, sampleRate));
}

int64_t TempoMap::nearestBeat(double seconds) const {
  const int64_t t = tickAtSeconds(std::max(seconds, 0.0));
  const MusicalPosition p = position(t);
  const int64_t start = t - p.tick;
  const int64_t next = start + p.ticksPerBeat;
  return next - t < t - start ? next : start;
}

int64_t TempoMap::nearestBarLine(double seconds) const {
  const int64_t t = tickAtSeconds(std::max(seconds, 0.0));
  const int64_t b = barIndex(t);
  const int64_t start = tickAtBarIndex(b);
  const int64_t next = tickAtBarIndex(b + 1);
  return next - t < t - start ? next : start;
}

int64_t TempoMap::tickAtBarIndex(int64_t barIndex) const {
  const int64_t index = std::max<int64_t>(barIndex, 0);
  const MeterSegment& seg = meterSegmentAtBarIndex(index);
  const int64_t start =
      saturatingAdd(seg.startTick, saturatingMul(index - seg.startBarIndex, seg.ticksPerBar));
  return std::min(start, maxTick);
}

int64_t TempoMap::tick(int64_t bar, int64_t beat, int64_t tickInBeat) const {
  const int64_t index = std::max<int64_t>(saturatingSub(bar, firstBarNumber_), 0);
  const MeterSegment& seg = meterSegmentAtBarIndex(index);
  int64_t t =
      saturatingAdd(seg.startTick, saturatingMul(index - seg.startBarIndex, seg.ticksPerBar));
  t = saturatingAdd(t, saturatingMul(std::max<int64_t>(beat, 1) - 1, seg.ticksPerBeat));
  t = saturatingAdd(t, std::max<int64_t>(tickInBeat, 0));
  return std::min(t, maxTick);
}

double TempoMap::seconds(int64_t bar, int64_t beat) const {
  return seconds(tick(bar, beat, 0));
}

int64_t TempoMap::frame(int64_t bar, int64_t beat, double sampleRate) const {
  if (!(sampleRate > 0) || !std::isfinite(sampleRate)) return 0;
  return roundedInt64(sampleRate * seconds(bar, beat));
}

double TempoMap::minTempo(int64_t fromTick, int64_t toTick) const {
  const int64_t lo = clampTick(std::min(fromTick, toTick));
  const int64_t hi = clampTick(std::max(fromTick, toTick));
  double lowest = std::min(tempo(lo), tempo(hi));
  auto it = std::upper_bound(tempoEvents_.begin(), tempoEvents_.end(), lo,
                             [](int64_t t, const TempoEvent& e) { return t < e.tick; });
  for (; it != tempoEvents_.end() && it->tick < hi; ++it) {
    lowest = std::min({lowest, it->bpm, tempo(it->tick - 1)});
  }
  return lowest;
}

}  // namespace tavrin

size_t std::hash<tavrin::Meter>::operator()(const tavrin::Meter& m) const noexcept {
  return tavrin::hashCombine(std::hash<int64_t>()(m.numerator),
                             std::hash<int64_t>()(m.denominator));
}

size_t std::hash<tavrin::TempoEvent>::operator()(const tavrin::TempoEvent& e) const noexcept {
  size_t h = std::hash<int64_t>()(e.tick);
  h = tavrin::hashCombine(h, std::hash<double>()(e.bpm));
  h = tavrin::hashCombine(h, e.endBPM ? std::hash<double>()(*e.endBPM) : 0x51ed);
  h = tavrin::hashCombine(h, e.rampTicks ? std::hash<int64_t>()(*e.rampTicks) : 0x7a11);
  return h;
}

size_t std::hash<tavrin::MeterEvent>::operator()(const tavrin::MeterEvent& e) const noexcept {
  return tavrin::hashCombine(std::hash<int64_t>()(e.barIndex), std::hash<tavrin::Meter>()(e.meter));
}

size_t std::hash<tavrin::MusicalPosition>::operator()(
    const tavrin::MusicalPosition& p) const noexcept {
  size_t h = std::hash<int64_t>()(p.bar);
  h = tavrin::hashCombine(h, std::hash<int64_t>()(p.beat));
  h = tavrin::hashCombine(h, std::hash<int64_t>()(p.tick));
  h = tavrin::hashCombine(h, std::hash<int64_t>()(p.ticksPerBeat));
  return tavrin::hashCombine(h, std::hash<tavrin::Meter>()(p.meter));
}

size_t std::hash<tavrin::TempoMap>::operator()(const tavrin::TempoMap& map) const noexcept {
  size_t h = 0;
  for (const auto& e : map.tempoEvents())
    h = tavrin::hashCombine(h, std::hash<tavrin::TempoEvent>()(e));
  for (const auto& e : map.meterEvents())
    h = tavrin::hashCombine(h, std::hash<tavrin::MeterEvent>()(e));
  return tavrin::hashCombine(h, std::hash<int64_t>()(map.firstBarNumber()));
}
