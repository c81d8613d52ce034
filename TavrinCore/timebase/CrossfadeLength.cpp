#include "TavrinCore/timebase/CrossfadeLength.h"

#include <algorithm>
#include <charconv>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/timebase/PartNames.h"
#include "TavrinCore/timebase/TempoMap.h"
#include "TavrinCore/timebase/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace t = texts::timebase;

namespace {

// A decimal whole number with an optional sign. Digits too many for 64 bits
// still read as a number (so the user hears the range, not "not a number"),
// but never as a wrapped value.
struct WholeNumber {
  bool isNumber = false;
  std::optional<int64_t> value;  // none: beyond 64 bits
};

WholeNumber wholeNumber(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  // from_chars takes a minus sign but not a plus sign.
  std::string_view readable = s.front() == '+' ? digits : s;
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(readable.data(), readable.data() + readable.size(), n);
  if (ec != std::errc() || end != readable.data() + readable.size()) return {true, std::nullopt};
  return {true, n};
}

bool inRange(const std::optional<int64_t>& n, int64_t lo, int64_t hi) {
  return n && *n >= lo && *n <= hi;
}

std::vector<std::string> piecesAtSpaces(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= s.size()) {
    const size_t j = std::min(s.find(' ', i), s.size());
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

CrossfadeLength::Parsed refused(const char* reason) {
  return {std::nullopt, CrossfadeLength::ParseError{reason}};
}

}  // namespace

std::string CrossfadeLength::label() const {
  switch (kind) {
    case Kind::bars:
      return std::to_string(count) + t::kCrossfadeBar + (count == 1 ? "" : "s");
    case Kind::beats:
      return std::to_string(count) + t::kCrossfadeBeat + (count == 1 ? "" : "s");
    case Kind::fromPart:
      return t::kCrossfadeFrom + part;
  }
  return {};
}

std::string CrossfadeLength::boxText() const {
  return kind == Kind::fromPart ? part : label();
}

CrossfadeLength::Parsed CrossfadeLength::parse(std::string_view typed,
                                               const std::vector<std::string>& parts) {
  const std::string_view trimmed = PartNames::trimmed(typed);
  const std::string lowered = text::lower(trimmed);
  if (trimmed.empty() || trimmed == "0" || lowered == t::kCrossfadeNone ||
      lowered == t::kCrossfadeOff)
    return {};

  const std::vector<std::string> pieces = piecesAtSpaces(lowered);
  std::string number = pieces.empty() ? std::string() : pieces[0];
  std::string unit = pieces.size() > 1 ? pieces[1] : std::string(t::kCrossfadeMenuBars);
  WholeNumber n = wholeNumber(number);
  // "8b" is shorthand for eight bars.
  if (!n.isNumber && number.size() >= 2 && number.back() == 'b') {
    const WholeNumber shorter = wholeNumber(std::string_view(number).substr(0, number.size() - 1));
    if (shorter.isNumber) {
      n = shorter;
      unit = t::kCrossfadeMenuBars;
    }
  }
  if (n.isNumber) {
    if (unit.starts_with("beat")) {
      if (inRange(n.value, beatMin, beatMax)) return {beats(*n.value), std::nullopt};
      return refused(t::kCrossfadeBeatRange);
    }
    if (unit.starts_with("bar")) {
      if (inRange(n.value, barMin, barMax)) return {bars(*n.value), std::nullopt};
      return refused(t::kCrossfadeBarRange);
    }
    return refused(t::kCrossfadeUnit);
  }

  std::string_view wanted = trimmed;
  if (lowered.starts_with(t::kCrossfadeFrom)) wanted = PartNames::trimmed(trimmed.substr(5));
  if (parts.empty()) return refused(t::kCrossfadeNoParts);
  const std::string wantedLower = text::lower(wanted);
  for (const auto& name : parts) {
    if (PartNames::key(name) == wantedLower) return {fromPart(name), std::nullopt};
  }
  return refused(t::kCrossfadeNoSuchPart);
}

std::string CrossfadeLength::menuSpec(const std::optional<CrossfadeLength>& length) {
  if (!length) return t::kCrossfadeNone;
  switch (length->kind) {
    case Kind::bars:
      return std::string(t::kCrossfadeMenuBars) + ":" + std::to_string(length->count);
    case Kind::beats:
      return std::string(t::kCrossfadeMenuBeats) + ":" + std::to_string(length->count);
    case Kind::fromPart:
      return t::kCrossfadeMenuPart + length->part;
  }
  return t::kCrossfadeNone;
}

std::optional<std::optional<CrossfadeLength>> CrossfadeLength::fromMenuSpec(std::string_view spec) {
  if (spec == t::kCrossfadeNone) return std::optional<CrossfadeLength>();
  if (spec.starts_with(t::kCrossfadeMenuPart))
    return std::optional<CrossfadeLength>(fromPart(std::string(spec.substr(5))));
  const size_t colon = spec.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= spec.size())
    return std::nullopt;
  const std::string_view kind = spec.substr(0, colon);
  // A count too long for 64 bits is refused, never wrapped into range.
  const WholeNumber n = wholeNumber(spec.substr(colon + 1));
  if (!n.value || *n.value < 1) return std::nullopt;
  if (kind == t::kCrossfadeMenuBars)
    return std::optional<CrossfadeLength>(bars(std::min(*n.value, barMax)));
  if (kind == t::kCrossfadeMenuBeats)
    return std::optional<CrossfadeLength>(beats(std::min(*n.value, beatMax)));
  return std::nullopt;
}

std::optional<CrossfadeLength> CrossfadeLength::bars(double seconds, const TempoMap& map,
                                                     double endSeconds) {
  if (!(seconds > 0)) return std::nullopt;
  const int64_t endTick = map.tickAtSeconds(std::max(endSeconds, 0.0));
  const int64_t lastBar = std::max<int64_t>(map.barIndex(std::max<int64_t>(endTick - 1, 0)), 0);
  const double barSeconds =
      map.seconds(map.tickAtBarIndex(lastBar + 1)) - map.seconds(map.tickAtBarIndex(lastBar));
  if (!(barSeconds > 0)) return bars(1);
  const double n = std::clamp<double>(timemath::roundedInt64(seconds / barSeconds),
                                      static_cast<double>(barMin), static_cast<double>(barMax));
  return bars(static_cast<int64_t>(n));
}

CrossfadeLength CrossfadeLength::decode(const json::Reader& r) {
  r.expectObject();
  if (auto n = r.optInteger("bars")) return bars(std::clamp<int64_t>(*n, barMin, barMax));
  if (auto n = r.optInteger("beats")) return beats(std::clamp<int64_t>(*n, beatMin, beatMax));
  if (auto name = r.optString("part")) return fromPart(*name);
  r.fail(t::kCrossfadeShape);
}

json::Value CrossfadeLength::encode() const {
  json::Value v = json::Value::object();
  switch (kind) {
    case Kind::bars:
      v["bars"] = count;
      break;
    case Kind::beats:
      v["beats"] = count;
      break;
    case Kind::fromPart:
      v["part"] = part;
      break;
  }
  return v;
}

}  // namespace tavrin
