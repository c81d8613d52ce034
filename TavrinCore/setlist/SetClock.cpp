#include "TavrinCore/setlist/SetClock.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "TavrinCore/platform/Fnv1a64.h"

namespace tavrin {

namespace {

constexpr double kHalfDay = 43200;
constexpr int64_t kDay = 86400;
// Beyond this an hour count means nothing on a stage clock; it also keeps
// every conversion to an integer defined.
constexpr double kLargestSeconds = 1e15;

// Length of the space character (not a line break) that starts the text, or 0.
size_t leadingSpace(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || c == '\t' || c == '\v' || c == '\f') return 1;
  if (s.size() >= 2 && c == 0xC2 && static_cast<unsigned char>(s[1]) == 0xA0) return 2;
  if (s.size() >= 3) {
    const auto b = static_cast<unsigned char>(s[1]);
    const auto d = static_cast<unsigned char>(s[2]);
    if (c == 0xE1 && b == 0x9A && d == 0x80) return 3;                 // ogham space
    if (c == 0xE2 && b == 0x80 && (d <= 0x8A || d == 0xAF)) return 3;  // en/em/thin… spaces
    if (c == 0xE2 && b == 0x81 && d == 0x9F) return 3;                 // medium math space
    if (c == 0xE3 && b == 0x80 && d == 0x80) return 3;                 // ideographic space
  }
  return 0;
}

size_t trailingSpace(std::string_view s) {
  if (s.empty()) return 0;
  for (size_t n : {size_t{1}, size_t{2}, size_t{3}}) {
    if (s.size() >= n && leadingSpace(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

std::string_view trimSpaces(std::string_view s) {
  while (size_t n = leadingSpace(s)) s.remove_prefix(n);
  while (size_t n = trailingSpace(s)) s.remove_suffix(n);
  return s;
}

// A decimal integer filling the whole text, with an optional sign.
std::optional<int64_t> readInteger(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '+') return std::nullopt;
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return value;
}

bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

int64_t secondOfDay(std::time_t now, const TimeZone& calendar) {
  const auto fields = calendar.fields(now);
  if (!fields) return 0;
  return int64_t{fields->tm_hour} * 3600 + int64_t{fields->tm_min} * 60 + fields->tm_sec;
}

// A number read off the network or summed from it, made safe to add and show.
double finiteOrZero(double v) {
  return std::isfinite(v) ? v : 0;
}

}  // namespace

std::optional<int64_t> SetClock::parseCurfew(std::string_view typed) {
  std::string text(trimSpaces(typed));
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (text.empty()) return std::nullopt;
  std::string_view rest = text;
  std::optional<int64_t> meridiemOffset;
  if (endsWith(rest, "pm")) {
    meridiemOffset = 12;
    rest.remove_suffix(2);
  } else if (endsWith(rest, "am")) {
    meridiemOffset = 0;
    rest.remove_suffix(2);
  }
  rest = trimSpaces(rest);

  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == ':' || rest[i] == '.' || rest[i] == 'h') {
      if (i > start) pieces.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }

  int64_t hours = 0;
  int64_t minutes = 0;
  if (pieces.size() == 1) {
    const auto number = readInteger(pieces[0]);
    if (!number) return std::nullopt;
    const size_t length = pieces[0].size();
    if (length <= 2) {
      hours = *number;
    } else if (length <= 4) {
      hours = *number / 100;
      minutes = *number % 100;
    } else {
      return std::nullopt;
    }
  } else if (pieces.size() == 2) {
    const auto h = readInteger(pieces[0]);
    const auto m = readInteger(pieces[1]);
    if (!h || !m || pieces[1].size() != 2) return std::nullopt;
    hours = *h;
    minutes = *m;
  } else {
    return std::nullopt;
  }

  if (meridiemOffset) {
    if (hours < 1 || hours > 12) return std::nullopt;
    if (hours == 12) hours = 0;
    hours += *meridiemOffset;
  }
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
  return hours * 60 + minutes;
}

std::string SetClock::curfewText(int64_t minute) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02lld:%02lld", static_cast<long long>((minute / 60) % 24),
                static_cast<long long>(minute % 60));
  return buffer;
}

std::string SetClock::hms(double seconds) {
  double whole = std::isfinite(seconds) ? std::floor(seconds) : 0;
  if (whole < 0) whole = 0;
  if (whole > kLargestSeconds) whole = kLargestSeconds;
  const auto total = static_cast<int64_t>(whole);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(total / 3600),
                static_cast<long long>(total / 60 % 60), static_cast<long long>(total % 60));
  return buffer;
}

std::string SetClock::timeOfDay(std::time_t now, const TimeZone& calendar) {
  const auto fields = calendar.fields(now);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d:%02d", fields ? fields->tm_hour : 0,
                fields ? fields->tm_min : 0);
  return buffer;
}

double SetClock::secondsToCurfew(int64_t minute, std::time_t now, const TimeZone& calendar) {
  // A minute received from a peer can be anything: bring the difference into
  // one day by a remainder rather than stepping a day at a time.
  int64_t d = ((minute % 1440) * 60 - secondOfDay(now, calendar)) % kDay;
  if (d > static_cast<int64_t>(kHalfDay)) d -= kDay;
  if (d <= -static_cast<int64_t>(kHalfDay)) d += kDay;
  return static_cast<double>(d);
}

SetClockReadout SetClock::readout(std::time_t now, std::optional<double> sinceStart,
                                  std::optional<double> songLeft,
                                  std::optional<double> laterSeconds,
                                  std::optional<int64_t> curfewMinute, const TimeZone& calendar) {
  SetClockReadout out;
  out.timeOfDay = timeOfDay(now, calendar);
  if (sinceStart) out.sinceStart = hms(*sinceStart);
  if (songLeft) {
    double left = finiteOrZero(*songLeft);
    if (laterSeconds && *laterSeconds >= 0) left += finiteOrZero(*laterSeconds);
    out.timeLeft = "-" + hms(left);
  }
  // A minute outside the day is not a curfew anyone typed: show none.
  if (curfewMinute && *curfewMinute >= 0 && *curfewMinute <= 1439) {
    const double s = secondsToCurfew(*curfewMinute, now, calendar);
    if (s > 0) {
      out.curfew = "-" + hms(std::ceil(s));
      out.curfewLevel =
          s <= warningSeconds ? SetClockReadout::Level::warning : SetClockReadout::Level::normal;
    } else {
      out.curfew = "+" + hms(-s);
      out.curfewLevel = SetClockReadout::Level::over;
    }
  }
  return out;
}

}  // namespace tavrin

size_t std::hash<tavrin::SetClockReadout>::operator()(
    const tavrin::SetClockReadout& r) const noexcept {
  tavrin::Fnv1a64 h;
  const auto optional = [&h](const std::optional<std::string>& s) {
    h.byte(s ? 1 : 0);
    if (s) h.integer(static_cast<uint64_t>(s->size())).text(*s);
  };
  h.integer(static_cast<uint64_t>(r.timeOfDay.size())).text(r.timeOfDay);
  optional(r.sinceStart);
  optional(r.timeLeft);
  optional(r.curfew);
  h.byte(static_cast<uint8_t>(r.curfewLevel));
  return static_cast<size_t>(h.value());
}
