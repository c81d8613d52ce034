#include "TavrinCore/timebase/PositionFormat.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/timebase/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace T = texts::timebase;
using namespace timemath;

namespace {

// Bars from `pos` on, walking through meter changes: a bar is as long as the
// bar of the meter in force where it starts. Adds `count` bars (saturating)
// and returns the total length; `pos` moves along.
int64_t lengthOfBars(const TempoMap& map, int64_t& pos, int64_t count) {
  int64_t total = 0;
  while (count > 0 && total <= TempoMap::maxTick) {
    const TempoMap::MeterSegment& seg = map.meterSegment(pos);
    const int64_t bar = seg.ticksPerBar;
    int64_t steps = count;
    const auto& table = map.meterTable();
    const size_t index = static_cast<size_t>(&seg - table.data());
    if (index + 1 < table.size() && pos < table[index + 1].startTick) {
      const int64_t toNext = table[index + 1].startTick - pos;
      steps = std::min(steps, (toNext + bar - 1) / bar);
    }
    const int64_t length = saturatingMul(steps, bar);
    total = saturatingAdd(total, length);
    pos = saturatingAdd(pos, length);
    count -= steps;
  }
  return total;
}

}  // namespace

PositionFormat::PositionFormat(TempoMap map, int64_t subTicks)
    : map(std::move(map)), subTicks(std::max<int64_t>(subTicks, 1)) {}

int64_t PositionFormat::subsPerBeat(int64_t tick) const {
  const int64_t beat = map.meter(std::max<int64_t>(tick, 0)).ticksPerBeat();
  return std::max<int64_t>(beat / std::max<int64_t>(subTicks, 1), 1);
}

std::string PositionFormat::subLabel() const {
  switch (subTicks) {
    case 960:
      return T::kSubQuarter;
    case 480:
      return T::kSubEighth;
    case 240:
      return T::kSubSixteenth;
    case 120:
      return T::kSubThirtySecond;
    default:
      return fmt::format(fmt::runtime(T::kSubTicks), subTicks);
  }
}

std::string PositionFormat::text(int64_t tick) const {
  const int64_t size = std::max<int64_t>(subTicks, 1);
  const MusicalPosition p = map.position(std::max<int64_t>(tick, 0));
  const int64_t sub = p.tick / size;
  const int64_t rest = p.tick - sub * size;
  if (rest == 0) return fmt::format("{} {} {}", p.bar, p.beat, sub + 1);
  return fmt::format("{} {} {} {}", p.bar, p.beat, sub + 1, rest);
}

std::optional<std::vector<int64_t>> PositionFormat::numbers(std::string_view text) {
  // Malformed bytes read as U+FFFD, which is neither a blank nor a number.
  std::vector<char32_t> scalars;
  scalars.reserve(text.size());
  for (const text::CodePoint c : text::codePoints(text)) scalars.push_back(c.value);
  size_t first = 0, last = scalars.size();
  while (first < last && text::isBlank(scalars[first])) ++first;
  while (last > first && text::isBlank(scalars[last - 1])) --last;
  if (first == last) return std::nullopt;
  const bool negative = scalars[first] == '-';

  std::vector<int64_t> out;
  size_t i = first;
  while (i < last) {
    if (!text::isNumber(scalars[i])) {
      ++i;
      continue;
    }
    if (out.size() == 4) return std::nullopt;  // a fifth number
    int64_t value = 0;
    for (; i < last && text::isNumber(scalars[i]); ++i) {
      const char32_t c = scalars[i];
      if (c < '0' || c > '9') return std::nullopt;
      if (__builtin_mul_overflow(value, int64_t{10}, &value) ||
          __builtin_add_overflow(value, static_cast<int64_t>(c - '0'), &value))
        return std::nullopt;
    }
    out.push_back(value);
  }
  if (out.empty()) return std::nullopt;
  if (negative) out[0] = -out[0];
  return out;
}

std::optional<int64_t> PositionFormat::tick(std::string_view text) const {
  const auto n = numbers(text);
  if (!n) return std::nullopt;
  const int64_t bar = (*n)[0];
  const int64_t beat = n->size() > 1 ? (*n)[1] : 1;
  const int64_t sub = n->size() > 2 ? (*n)[2] : 1;
  const int64_t rest = n->size() > 3 ? (*n)[3] : 0;

  if (bar < map.firstBarNumber()) return std::nullopt;
  // A bar beyond the longest song names nothing (and must not overflow).
  const int64_t index = saturatingSub(bar, map.firstBarNumber());
  if (index > map.barIndex(TempoMap::maxTick)) return std::nullopt;
  const int64_t start = map.tickAtBarIndex(index);

  const TempoMap::MeterSegment& seg = map.meterSegment(start);
  const int64_t size = std::max<int64_t>(subTicks, 1);
  if (beat < 1 || beat > seg.meter.numerator) return std::nullopt;
  if (sub < 1) return std::nullopt;
  if (rest < 0 || rest >= size) return std::nullopt;
  if (seg.ticksPerBeat >= size) {
    // A sub size that does not divide the beat leaves a shorter last sub,
    // which positions print; it reads back as long as it stays in the beat.
    const int64_t subsInBeat = (seg.ticksPerBeat + size - 1) / size;
    if (sub > subsInBeat || (sub - 1) * size + rest >= seg.ticksPerBeat) return std::nullopt;
  } else if (sub != 1) {
    return std::nullopt;
  }

  int64_t t = saturatingAdd(start, (beat - 1) * seg.ticksPerBeat);
  t = saturatingAdd(t, (sub - 1) * size);
  t = saturatingAdd(t, rest);
  if (t > TempoMap::maxTick) return std::nullopt;
  return t;
}

std::string PositionFormat::durationText(int64_t length, int64_t from) const {
  const int64_t size = std::max<int64_t>(subTicks, 1);
  int64_t pos = std::clamp<int64_t>(from, 0, TempoMap::maxTick);
  int64_t rem = std::clamp<int64_t>(length, 0, TempoMap::maxTick);
  int64_t bars = 0;
  // Whole bars first, a meter segment at a time rather than bar by bar, so a
  // huge length costs no more than a short one.
  const auto& table = map.meterTable();
  while (true) {
    const TempoMap::MeterSegment& seg = map.meterSegment(pos);
    const int64_t bar = seg.ticksPerBar;
    if (rem < bar) break;
    int64_t steps = rem / bar;
    const size_t index = static_cast<size_t>(&seg - table.data());
    if (index + 1 < table.size() && pos < table[index + 1].startTick) {
      const int64_t toNext = table[index + 1].startTick - pos;
      steps = std::min(steps, (toNext + bar - 1) / bar);
    }
    rem -= steps * bar;
    pos += steps * bar;
    bars += steps;
  }
  const int64_t beat = map.meterSegment(pos).ticksPerBeat;
  const int64_t beats = rem / beat;
  const int64_t r = rem - beats * beat;
  const int64_t subs = r / size;
  const int64_t ticks = r - subs * size;
  if (ticks == 0) return fmt::format("{} {} {}", bars, beats, subs);
  return fmt::format("{} {} {} {}", bars, beats, subs, ticks);
}

std::optional<int64_t> PositionFormat::durationTicks(std::string_view text, int64_t from) const {
  const auto n = numbers(text);
  if (!n) return std::nullopt;
  for (int64_t v : *n)
    if (v < 0) return std::nullopt;
  int64_t pos = std::clamp<int64_t>(from, 0, TempoMap::maxTick);
  int64_t total = lengthOfBars(map, pos, (*n)[0]);
  if (n->size() > 1)
    total = saturatingAdd(total, saturatingMul((*n)[1], map.meterSegment(pos).ticksPerBeat));
  if (n->size() > 2)
    total = saturatingAdd(total, saturatingMul((*n)[2], std::max<int64_t>(subTicks, 1)));
  if (n->size() > 3) total = saturatingAdd(total, (*n)[3]);
  if (total > TempoMap::maxTick) return std::nullopt;
  return total;
}

}  // namespace tavrin

size_t std::hash<tavrin::PositionFormat>::operator()(
    const tavrin::PositionFormat& f) const noexcept {
  return std::hash<tavrin::TempoMap>()(f.map) ^ (std::hash<int64_t>()(f.subTicks) << 1);
}
