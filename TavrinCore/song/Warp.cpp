#include "TavrinCore/song/Warp.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "TavrinCore/song/Texts.h"

namespace tavrin {

namespace {

int64_t clampSemitones(int64_t s) {
  return std::clamp(s, Warp::minSemitones, Warp::maxSemitones);
}
int64_t clampCents(int64_t c) {
  return std::clamp(c, Warp::minCents, Warp::maxCents);
}

}  // namespace

TempoReturn TempoReturn::make(double toRatio, int64_t startTick, int64_t endTick, bool exact) {
  TempoReturn r;
  if (exact)
    r.toRatio = std::isfinite(toRatio) && toRatio > 0 ? toRatio : 1.0;
  else
    r.toRatio = Warp::clampRatio(toRatio);
  r.startTick = std::max<int64_t>(startTick, 0);
  r.endTick = std::max(endTick, r.startTick);
  return r;
}

TempoReturn TempoReturn::step(double toRatio, int64_t atTick) {
  const int64_t at = std::max<int64_t>(atTick, 0);
  return TempoReturn{Warp::clampRatio(toRatio), at, at};
}

KeyStep KeyStep::make(int64_t tick, int64_t semitones) {
  return KeyStep{std::max<int64_t>(tick, 0), semitones};
}

double Warp::clampRatio(double ratio) {
  if (!std::isfinite(ratio) || ratio <= 0) return 1.0;
  if (ratio <= minRatio) return minRatio;
  return std::round(std::min(ratio, maxRatio) * 10000.0) / 10000.0;
}

Warp Warp::make(double tempoRatio, int64_t semitones, int64_t cents,
                std::vector<TempoReturn> ramps) {
  Warp w;
  w.tempoRatio = clampRatio(tempoRatio);
  w.semitones = clampSemitones(semitones);
  w.cents = clampCents(cents);
  w.ramps = std::move(ramps);
  return w;
}

const Warp& Warp::identity() {
  static const Warp w;
  return w;
}

bool Warp::isBeyondComfort() const {
  return tempoRatio < minComfortableRatio || tempoRatio > maxComfortableRatio ||
         semitones < minComfortableSemitones || semitones > maxComfortableSemitones;
}

Warp Warp::decode(const json::Reader& reader) {
  Warp w;
  if (!reader.isObject()) return w;
  w.tempoRatio = clampRatio(reader.lenientNumber("tempoRatio").value_or(1.0));
  w.semitones = clampSemitones(reader.lenientInteger("semitones").value_or(0));
  w.cents = clampCents(reader.lenientInteger("cents").value_or(0));
  return w;
}

json::Value Warp::encode() const {
  json::Value v = json::Value::object();
  if (tempoRatio != 1.0) v["tempoRatio"] = tempoRatio;
  if (semitones != 0) v["semitones"] = semitones;
  if (cents != 0) v["cents"] = cents;
  return v;
}

std::string Warp::bpmText(double bpm) {
  const double r = std::round(bpm * 10.0) / 10.0;
  if (!std::isfinite(r)) return fmt::format("{}", r);
  if (r != std::trunc(r)) return fmt::format("{:.1f}", r);
  return fmt::format("{:.0f}", r);
}

std::string Warp::signedSemitones(int64_t value) {
  if (value == 0) return "0";
  if (value > 0) return fmt::format("+{}", value);
  // The magnitude of the most negative value does not fit: print it as text.
  const std::string digits = fmt::format("{}", value);
  return texts::warp::kMinus + digits.substr(1);
}

std::string Warp::signedSemitones(int64_t semitones, int64_t cents) {
  if (cents == 0) return signedSemitones(semitones);
  const std::string c = signedSemitones(cents) + texts::warp::kCent;
  if (semitones == 0) return c;
  return signedSemitones(semitones) + " " + c;
}

std::optional<std::string> Warp::label(std::optional<double> recordedBPM) const {
  if (tempoRatio == 1.0 && semitones == 0 && cents == 0 && ramps.empty() && keySteps.empty())
    return std::nullopt;
  std::vector<std::string> parts;
  if (semitones != 0 || cents != 0) parts.push_back(signedSemitones(semitones, cents));
  if (tempoRatio != 1.0 || !ramps.empty()) {
    std::string tempo = recordedBPM
                            ? bpmText(tempoRatio * *recordedBPM)
                            : fmt::format(fmt::runtime(texts::warp::kRatioFormat), tempoRatio);
    if (!ramps.empty()) tempo += texts::warp::kReturnMark;
    parts.push_back(std::move(tempo));
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += texts::warp::kSeparator;
    out += parts[i];
  }
  return out;
}

}  // namespace tavrin
