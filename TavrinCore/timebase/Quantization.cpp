#include "TavrinCore/timebase/Quantization.h"

#include <algorithm>
#include <array>
#include <functional>

#include <fmt/format.h>

#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace T = texts::timebase;
using timemath::saturatingAdd;
using timemath::saturatingSub;

int64_t Quantization::effectiveBars() const {
  return std::clamp<int64_t>(count, 1, maxBars);
}

std::string Quantization::label() const {
  switch (kind) {
    case Kind::off:
      return T::kQuantizeOff;
    case Kind::beat:
      return T::kQuantizeBeat;
    case Kind::bar:
      return T::kQuantizeBar;
    case Kind::partEnd:
      return T::kQuantizePartEnd;
    case Kind::bars:
      break;
  }
  return fmt::format(fmt::runtime(T::kQuantizeBars), count);
}

Quantization Quantization::landEquivalent() const {
  switch (kind) {
    case Kind::off:
    case Kind::beat:
    case Kind::bar:
      return *this;
    case Kind::bars:
    case Kind::partEnd:
      break;
  }
  return bar();
}

const std::vector<Quantization>& Quantization::launchOptions() {
  static const std::vector<Quantization> list{off(),   beat(),  bar(),    bars(2),
                                              bars(4), bars(8), partEnd()};
  return list;
}

const std::vector<Quantization>& Quantization::landOptions() {
  static const std::vector<Quantization> list{off(), beat(), bar()};
  return list;
}

const std::vector<Quantization>& Quantization::correctionOptions() {
  static const std::vector<Quantization> list{off(), beat(), bar(), bars(2), bars(4), bars(8)};
  return list;
}

namespace {

constexpr std::array<std::pair<const char*, Quantization::Kind>, 5> kCaseKeys{{
    {"bars", Quantization::Kind::bars},
    {"off", Quantization::Kind::off},
    {"beat", Quantization::Kind::beat},
    {"bar", Quantization::Kind::bar},
    {"partEnd", Quantization::Kind::partEnd},
}};

}  // namespace

Quantization Quantization::decode(const json::Reader& reader) {
  if (!reader.isObject()) reader.at("off");  // fails as "expected an object"
  const char* found = nullptr;
  Kind kind = Kind::off;
  int present = 0;
  for (const auto& [key, k] : kCaseKeys) {
    if (reader.has(key)) {
      ++present;
      found = key;
      kind = k;
    }
  }
  if (present != 1) reader.fail(T::kQuantizationKeyCount);
  const json::Reader inner = reader.object(found);
  if (kind == Kind::bars) return bars(inner.integer("_0"));
  return Quantization{kind, 0};
}

json::Value Quantization::encode() const {
  json::Value inner = json::Value::object();
  const char* key = "off";
  for (const auto& [name, k] : kCaseKeys)
    if (k == kind) key = name;
  if (kind == Kind::bars) inner["_0"] = count;
  json::Value v = json::Value::object();
  v[key] = std::move(inner);
  return v;
}

namespace QuantizeSpelling {

std::string spell(const Quantization& q) {
  switch (q.kind) {
    case Quantization::Kind::off:
      return "off";
    case Quantization::Kind::beat:
      return "beat";
    case Quantization::Kind::bar:
      return "bar";
    case Quantization::Kind::partEnd:
      return "partend";
    case Quantization::Kind::bars:
      break;
  }
  return std::to_string(q.count);
}

std::optional<Quantization> parse(std::string_view text) {
  if (text == "off") return Quantization::off();
  if (text == "beat") return Quantization::beat();
  if (text == "bar") return Quantization::bar();
  if (text == "partend") return Quantization::partEnd();
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate digits but stop counting once past the largest group: a
  // file holding "99999999999999999999" is refused, not wrapped around.
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<int64_t>(value * 10 + (c - '0'), Quantization::maxBars + 1);
  }
  if (negative || value < 2 || value > Quantization::maxBars) return std::nullopt;
  return Quantization::bars(value);
}

}  // namespace QuantizeSpelling

// MARK: Grid lines on a tempo map

int64_t TempoMap::nextLine(int64_t after, const Quantization& q) const {
  switch (q.kind) {
    case Quantization::Kind::off:
      return after;
    case Quantization::Kind::beat: {
      const MusicalPosition p = position(after);
      return saturatingAdd(saturatingSub(after, p.tick), p.ticksPerBeat);
    }
    case Quantization::Kind::bar:
    case Quantization::Kind::partEnd:
      return tickAtBarIndex(barIndex(after) + 1);
    case Quantization::Kind::bars: {
      const int64_t n = q.effectiveBars();
      return tickAtBarIndex((barIndex(after) / n + 1) * n);
    }
  }
  return after;
}

int64_t TempoMap::snap(int64_t tick, const Quantization& q) const {
  switch (q.kind) {
    case Quantization::Kind::off:
      return tick;
    case Quantization::Kind::beat:
      return saturatingSub(tick, position(tick).tick);
    case Quantization::Kind::bar:
    case Quantization::Kind::partEnd:
      return tickAtBarIndex(barIndex(tick));
    case Quantization::Kind::bars: {
      const int64_t n = q.effectiveBars();
      return tickAtBarIndex(barIndex(tick) / n * n);
    }
  }
  return tick;
}

}  // namespace tavrin

size_t std::hash<tavrin::Quantization>::operator()(const tavrin::Quantization& q) const noexcept {
  const size_t kind = static_cast<size_t>(q.kind);
  if (q.kind != tavrin::Quantization::Kind::bars) return kind;
  return kind ^ (std::hash<int64_t>()(q.count) * 31);
}
