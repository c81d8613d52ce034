#include "TavrinCore/beatmap/BeatMap.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "TavrinCore/beatmap/Texts.h"
#include "TavrinCore/platform/JsonUuid.h"

namespace tavrin {

namespace {

namespace T = texts::beatmap;

double round5(double s) {
  return std::round(s * 100000.0) / 100000.0;
}

float round2(float x) {
  return std::round(x * 100.0f) / 100.0f;
}

}  // namespace

BeatSource BeatSource::decode(const json::Reader& reader) {
  reader.expectObject();
  BeatSource s;
  s.trackID = json::uuid(reader.at("trackID"));
  s.name = reader.optString("name").value_or("");
  if (auto list = reader.optArray("placements"))
    for (const auto& item : *list) s.placements.push_back(BeatAnalysis::Placement::decode(item));
  return s;
}

json::Value BeatSource::encode() const {
  json::Value v = json::Value::object();
  v["trackID"] = trackID.string();
  v["name"] = name;
  json::Value list = json::Value::array();
  for (const auto& p : placements) list.push_back(p.encode());
  v["placements"] = std::move(list);
  return v;
}

BeatMap::BeatMap(std::vector<BeatMark> beats, int64_t beatsPerBar, int64_t firstDownbeat,
                 int64_t firstBar, Meter meter, double tempoBPM, std::vector<double> alternatives,
                 std::vector<BeatSource> sources, std::optional<TempoMap> linkedMap)
    : beats(std::move(beats)),
      beatsPerBar(beatsPerBar),
      firstDownbeat(firstDownbeat),
      firstBar(firstBar),
      meter(meter),
      tempoBPM(tempoBPM),
      alternatives(std::move(alternatives)),
      sources(std::move(sources)),
      linkedMap(std::move(linkedMap)) {}

BeatMap::BeatMap(const BeatDetection& detection, Meter meter, std::vector<BeatSource> sources)
    : beats(detection.beats),
      beatsPerBar(detection.beatsPerBar),
      firstDownbeat(std::min<int64_t>(
          detection.downbeatPhase,
          detection.beats.empty() ? 0 : static_cast<int64_t>(detection.beats.size()) - 1)),
      firstBar(1),
      meter(meter),
      tempoBPM(detection.tempoBPM),
      alternatives(detection.alternatives),
      sources(std::move(sources)),
      gridBPM(detection.gridBPM) {}

std::vector<int64_t> BeatMap::downbeatIndices() const {
  std::vector<int64_t> out;
  if (downbeats) {
    for (const int64_t i : *downbeats)
      if (i >= 0 && i < beatCount()) out.push_back(i);
    return out;
  }
  if (firstDownbeat < 0) return out;
  for (int64_t i = firstDownbeat; i < beatCount(); i += barLength()) {
    out.push_back(i);
    if (barLength() >= beatCount() - i) break;  // no overflow with a huge bar length
  }
  return out;
}

bool BeatMap::isDownbeat(int64_t index) const {
  if (downbeats) return std::find(downbeats->begin(), downbeats->end(), index) != downbeats->end();
  if (index < firstDownbeat) return false;
  // Both may be anything a song file holds: the difference is taken without overflow.
  const auto difference = static_cast<uint64_t>(index) - static_cast<uint64_t>(firstDownbeat);
  return difference % static_cast<uint64_t>(barLength()) == 0;
}

bool BeatMap::isOnGrid() const {
  if (!gridBPM || !(*gridBPM > 0) || downbeats) return false;
  if (firstDownbeat < 0 || firstDownbeat >= beatCount()) return false;
  const double start = beats[static_cast<size_t>(firstDownbeat)].seconds;
  const double period = 60.0 / *gridBPM;
  for (int64_t i = firstDownbeat; i < beatCount(); ++i) {
    const double want = start + static_cast<double>(i - firstDownbeat) * period;
    if (!(std::abs(beats[static_cast<size_t>(i)].seconds - want) <= 0.001)) return false;
  }
  return true;
}

int64_t BeatMap::beatsPerBarIn(const Meter& meter) {
  if (meter.numerator > 3 && meter.numerator % 3 == 0 && meter.denominator >= 8)
    return meter.numerator / 3;
  return meter.numerator;
}

void BeatMap::normaliseDownbeats() {
  if (!downbeats) return;
  std::vector<int64_t> kept;
  for (const int64_t i : *downbeats)
    if (i >= 0 && i < beatCount()) kept.push_back(i);
  firstDownbeat = kept.empty() ? 0 : kept.front();
  std::vector<int64_t> regular;
  if (!kept.empty())
    for (int64_t i = kept.front(); i < beatCount(); i += barLength()) {
      regular.push_back(i);
      if (barLength() >= beatCount() - i) break;
    }
  if (kept == regular)
    downbeats.reset();
  else
    downbeats = std::move(kept);
}

std::optional<BeatMap> BeatMap::movingDownbeat(int64_t bar, int64_t toBeat, bool only) const {
  std::vector<int64_t> list = downbeatIndices();
  const auto bars = static_cast<int64_t>(list.size());
  if (bar < 0 || bar >= bars || toBeat < 0 || toBeat >= beatCount()) return std::nullopt;
  const int64_t delta = toBeat - list[static_cast<size_t>(bar)];
  if (delta == 0) return *this;
  if (only) {
    list[static_cast<size_t>(bar)] = toBeat;
  } else {
    for (auto k = static_cast<size_t>(bar); k < list.size(); ++k) list[k] += delta;
  }
  std::vector<int64_t> kept;
  for (const int64_t i : list)
    if (i < beatCount()) kept.push_back(i);
  if (kept.empty()) return std::nullopt;
  for (size_t i = 0; i + 1 < kept.size(); ++i)
    if (kept[i + 1] <= kept[i]) return std::nullopt;
  BeatMap out = *this;
  out.downbeats = std::move(kept);
  out.normaliseDownbeats();
  return out;
}

BeatMap BeatMap::barOne(int64_t atBeat) const {
  BeatMap out = *this;
  out.firstDownbeat = std::clamp<int64_t>(atBeat, 0, std::max<int64_t>(beatCount() - 1, 0));
  out.downbeats.reset();
  return out;
}

BeatMap BeatMap::doubled() const {
  BeatMap out = *this;
  out.beats.clear();
  for (size_t i = 0; i < beats.size(); ++i) {
    out.beats.push_back(beats[i]);
    if (i + 1 < beats.size())
      out.beats.push_back({(beats[i].seconds + beats[i + 1].seconds) * 0.5, 0.0f});
  }
  const std::vector<int64_t> list = downbeatIndices();
  const int64_t d = std::min(list.empty() ? firstDownbeat : list.front(), beatCount());
  out.firstDownbeat = std::min<int64_t>(2 * d, static_cast<int64_t>(out.beats.size()) - 1);
  out.tempoBPM = tempoBPM * 2;
  if (gridBPM) out.gridBPM = *gridBPM * 2;
  out.downbeats.reset();
  return out;
}

std::optional<BeatMap> BeatMap::halved() const {
  const std::vector<int64_t> list = downbeatIndices();
  const int64_t d = list.empty() ? firstDownbeat : list.front();
  const int64_t p = d % 2;
  BeatMap out = *this;
  out.beats.clear();
  for (size_t i = 0; i < beats.size(); ++i)
    if (static_cast<int64_t>(i % 2) == p) out.beats.push_back(beats[i]);
  if (out.beats.size() <= 1) return std::nullopt;
  out.firstDownbeat = (d - p) / 2;
  out.tempoBPM = tempoBPM * 0.5;
  if (gridBPM) out.gridBPM = *gridBPM * 0.5;
  out.downbeats.reset();
  return out;
}

std::optional<BeatMap> BeatMap::deletingBeat(int64_t i) const {
  if (i < 0 || i >= beatCount() || beatCount() < 3) return std::nullopt;
  BeatMap out = *this;
  out.beats.erase(out.beats.begin() + static_cast<std::ptrdiff_t>(i));
  const auto count = static_cast<int64_t>(out.beats.size());
  if (downbeats) {
    std::vector<int64_t> kept;
    for (int64_t d : *downbeats) {
      if (d > i) d -= 1;
      if (d >= count) continue;
      if (!kept.empty() && kept.back() == d) continue;
      kept.push_back(d);
    }
    if (kept.empty()) return std::nullopt;
    out.downbeats = std::move(kept);
    out.normaliseDownbeats();
  } else {
    int64_t first = i < firstDownbeat ? firstDownbeat - 1 : firstDownbeat;
    out.firstDownbeat = std::min(first, count - 1);
  }
  return out;
}

BeatMap BeatMap::insertingBeat(double seconds, float strength) const {
  BeatMap out = *this;
  const auto at = std::upper_bound(beats.begin(), beats.end(), seconds,
                                   [](double t, const BeatMark& b) { return t < b.seconds; });
  const auto i = static_cast<int64_t>(at - beats.begin());
  out.beats.insert(out.beats.begin() + i, BeatMark{seconds, strength});
  if (downbeats) {
    for (int64_t& d : *out.downbeats)
      if (d >= i && d < std::numeric_limits<int64_t>::max()) d += 1;
    out.normaliseDownbeats();
  } else if (i <= firstDownbeat && firstDownbeat >= 0 && firstDownbeat < beatCount()) {
    out.firstDownbeat = firstDownbeat + 1;
  }
  return out;
}

std::optional<BeatMap> BeatMap::tapping(double seconds, double tolerance) const {
  for (const auto& b : beats)
    if (std::abs(b.seconds - seconds) <= tolerance) return std::nullopt;
  return insertingBeat(seconds, 1.0f);
}

std::optional<BeatMap> BeatMap::extendedBefore(int64_t n) const {
  if (n < 0) return std::nullopt;
  if (n == 0) return *this;
  if (beatCount() < 2) return std::nullopt;
  const double period = beats[1].seconds - beats[0].seconds;
  const double start = beats[0].seconds - period * static_cast<double>(n);
  if (!(period > 0) || !(start > -0.02)) return std::nullopt;
  BeatMap out = *this;
  std::vector<BeatMark> added;
  for (int64_t j = 0; j < n; ++j)
    added.push_back({std::max(start + period * static_cast<double>(j), 0.0), 0.0f});
  out.beats.insert(out.beats.begin(), added.begin(), added.end());
  // Indices read from a file may lie anywhere: they move without overflowing.
  auto shifted = [n](int64_t i) {
    return i > std::numeric_limits<int64_t>::max() - n ? std::numeric_limits<int64_t>::max()
                                                       : i + n;
  };
  out.firstDownbeat = shifted(out.firstDownbeat);
  if (out.downbeats)
    for (int64_t& d : *out.downbeats) d = shifted(d);
  return out;
}

int64_t BeatMap::beatsBefore(double t) const {
  if (beatCount() < 2) return 0;
  const double b0 = beats[0].seconds;
  const double period = beats[1].seconds - b0;
  if (!(period > 0) || !(t < b0 - 0.5 * period)) return 0;
  const double byRounding = std::round((b0 - t) / period);
  const double byStart = std::floor((b0 + 0.02) / period);
  const double count = std::min(byRounding, byStart);
  if (!(count > 0)) return 0;
  return static_cast<int64_t>(std::min(count, 1e15));
}

std::optional<int64_t> BeatMap::nearestBeat(double t) const {
  if (beats.empty()) return std::nullopt;
  if (beats.size() == 1) return 0;
  int64_t best = 0;
  for (int64_t i = 1; i < beatCount(); ++i)
    if (std::abs(beats[static_cast<size_t>(i)].seconds - t) <
        std::abs(beats[static_cast<size_t>(best)].seconds - t))
      best = i;
  return best;
}

BeatMap BeatMap::decode(const json::Reader& reader) {
  reader.expectObject();
  BeatMap m;
  const auto seconds = reader.array("seconds");
  std::vector<float> strengths;
  if (auto list = reader.optArray("strengths"))
    for (const auto& s : *list) strengths.push_back(s.asFloat());
  for (size_t i = 0; i < seconds.size(); ++i) {
    const double t = seconds[i].asDouble();
    if (!std::isfinite(t)) reader.fail(T::kBeatTimeNotFinite);
    m.beats.push_back({t, i < strengths.size() ? strengths[i] : 1.0f});
  }
  m.beatsPerBar = reader.integer("beatsPerBar");
  m.firstDownbeat = reader.optInteger("firstDownbeat").value_or(0);
  m.firstBar = reader.optInteger("firstBar").value_or(1);
  if (auto meter = reader.optObject("meter")) m.meter = Meter::decode(*meter);
  if (!m.meter.isValid())
    reader.fail(fmt::format(fmt::runtime(T::kBeatMapMeter), m.meter.formatted()));
  m.tempoBPM = reader.optNumber("tempoBPM").value_or(0);
  if (auto list = reader.optArray("alternatives"))
    for (const auto& a : *list) m.alternatives.push_back(a.asDouble());
  if (auto list = reader.optArray("sources"))
    for (const auto& s : *list) m.sources.push_back(BeatSource::decode(s));
  if (auto linked = reader.optObject("linkedMap")) m.linkedMap = TempoMap::decode(*linked);
  if (auto list = reader.optArray("downbeats")) {
    std::vector<int64_t> d;
    for (const auto& i : *list) d.push_back(i.asInt());
    m.downbeats = std::move(d);
  }
  m.gridBPM = reader.optNumber("gridBPM");
  return m;
}

json::Value BeatMap::encode() const {
  json::Value v = json::Value::object();
  json::Value times = json::Value::array();
  json::Value strengths = json::Value::array();
  for (const auto& b : beats) {
    times.push_back(round5(b.seconds));
    strengths.push_back(json::fromFloat(round2(b.strength)));
  }
  v["seconds"] = std::move(times);
  v["strengths"] = std::move(strengths);
  v["beatsPerBar"] = beatsPerBar;
  v["firstDownbeat"] = firstDownbeat;
  if (firstBar != 1) v["firstBar"] = firstBar;
  v["meter"] = meter.encode();
  v["tempoBPM"] = tempoBPM;
  if (!alternatives.empty()) v["alternatives"] = alternatives;
  if (!sources.empty()) {
    json::Value list = json::Value::array();
    for (const auto& s : sources) list.push_back(s.encode());
    v["sources"] = std::move(list);
  }
  if (linkedMap) v["linkedMap"] = linkedMap->encode();
  if (downbeats) v["downbeats"] = *downbeats;
  if (gridBPM) v["gridBPM"] = *gridBPM;
  return v;
}

}  // namespace tavrin
