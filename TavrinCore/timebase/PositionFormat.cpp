#include "TavrinCore/timebase/PositionFormat.h"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "TavrinCore/timebase/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace T = texts::timebase;
using namespace timemath;

namespace {

// One decoded character of typed text; malformed UTF-8 decodes byte by byte
// as U+FFFD, which is neither a space nor a number.
struct Scalar {
  char32_t value;
  size_t begin, end;
};

std::vector<Scalar> decodeUtf8(std::string_view text) {
  std::vector<Scalar> out;
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    size_t length = byte < 0x80           ? 1
                    : (byte >> 5) == 0x6  ? 2
                    : (byte >> 4) == 0xE  ? 3
                    : (byte >> 3) == 0x1E ? 4
                                          : 0;
    char32_t value = 0xFFFD;
    if (length == 1) {
      value = byte;
    } else if (length > 1 && i + length <= text.size()) {
      value = byte & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
          value = 0xFFFD;
          length = 1;
          break;
        }
        value = (value << 6) | (next & 0x3F);
      }
    } else {
      length = 1;
    }
    out.push_back({value, i, i + length});
    i += length;
  }
  return out;
}

// Tab and the Unicode space separators; line breaks are not trimmed.
bool isSpace(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// Characters that are numbers but not plain digits: the decimal digits of
// other scripts, superscripts and subscripts, fractions, Roman numerals,
// circled and other enclosed numbers. A number typed with one of them is not
// silently read as something else.
bool isOtherNumeric(char32_t c) {
  static constexpr char32_t kDigitRunStarts[] = {
      0x0660,  0x06F0,  0x07C0,  0x0966,  0x09E6,  0x0A66,  0x0AE6,  0x0B66,  0x0BE6,  0x0C66,
      0x0CE6,  0x0D66,  0x0DE6,  0x0E50,  0x0ED0,  0x0F20,  0x1040,  0x1090,  0x17E0,  0x1810,
      0x1946,  0x19D0,  0x1A80,  0x1A90,  0x1B50,  0x1BB0,  0x1C40,  0x1C50,  0xA620,  0xA8D0,
      0xA900,  0xA9D0,  0xA9F0,  0xAA50,  0xABF0,  0xFF10,  0x104A0, 0x10D30, 0x11066, 0x110F0,
      0x11136, 0x111D0, 0x112F0, 0x11450, 0x114D0, 0x11650, 0x116C0, 0x11730, 0x118E0, 0x11950,
      0x11C50, 0x11D50, 0x11DA0, 0x16A60, 0x16AC0, 0x16B50, 0x1E140, 0x1E2F0, 0x1E950, 0x1FBF0,
  };
  for (char32_t start : kDigitRunStarts)
    if (c >= start && c < start + 10) return true;
  static constexpr char32_t kRanges[][2] = {
      {0x00B2, 0x00B3},   {0x00B9, 0x00B9}, {0x00BC, 0x00BE},   {0x09F4, 0x09F9},
      {0x0BF0, 0x0BF2},   {0x0F2A, 0x0F33}, {0x1369, 0x137C},   {0x16EE, 0x16F0},
      {0x2070, 0x2070},   {0x2074, 0x2079}, {0x2080, 0x2089},   {0x2150, 0x2182},
      {0x2185, 0x2189},   {0x2460, 0x249B}, {0x24EA, 0x24FF},   {0x2776, 0x2793},
      {0x2CFD, 0x2CFD},   {0x3007, 0x3007}, {0x3021, 0x3029},   {0x3038, 0x303A},
      {0x3192, 0x3195},   {0x3220, 0x3229}, {0x3248, 0x324F},   {0x3251, 0x325F},
      {0x3280, 0x3289},   {0x32B1, 0x32BF}, {0x10107, 0x10133}, {0x1D7CE, 0x1D7FF},
      {0x1F100, 0x1F10C},
  };
  for (const auto& range : kRanges)
    if (c >= range[0] && c <= range[1]) return true;
  return false;
}

bool isNumeric(char32_t c) {
  return (c >= '0' && c <= '9') || isOtherNumeric(c);
}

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
  const std::vector<Scalar> scalars = decodeUtf8(text);
  size_t first = 0, last = scalars.size();
  while (first < last && isSpace(scalars[first].value)) ++first;
  while (last > first && isSpace(scalars[last - 1].value)) --last;
  if (first == last) return std::nullopt;
  const bool negative = scalars[first].value == '-';

  std::vector<int64_t> out;
  size_t i = first;
  while (i < last) {
    if (!isNumeric(scalars[i].value)) {
      ++i;
      continue;
    }
    if (out.size() == 4) return std::nullopt;  // a fifth number
    int64_t value = 0;
    for (; i < last && isNumeric(scalars[i].value); ++i) {
      const char32_t c = scalars[i].value;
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
