#include "TavrinCore/song/LoopCount.h"

#include <algorithm>
#include <charconv>
#include <functional>

#include "TavrinCore/platform/Text.h"
#include "TavrinCore/song/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

namespace t = texts::song;
using timemath::saturatingAdd;
using timemath::saturatingSub;

namespace {

constexpr std::string_view kTimesSign = "\u00d7";

std::optional<int64_t> inRange(int64_t n) {
  return std::clamp<int64_t>(n, 1, LoopCount::maximum);
}

std::string asciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// 1 … 999 from ASCII digits only; none for anything else (0, too long).
std::optional<int64_t> digitsCount(std::string_view digits) {
  int64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size() || n < 1 || n > LoopCount::maximum)
    return std::nullopt;
  return n;
}

bool allAsciiDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

LoopCount::Typed LoopCount::typed(std::string_view input) {
  using K = Typed::Kind;
  std::string s = text::lower(text::trimmedBlanks(input));
  std::string_view rest = s;
  if (rest.starts_with(t::kLoopWrittenTimes))
    rest.remove_prefix(1);
  else if (rest.starts_with(kTimesSign))
    rest.remove_prefix(kTimesSign.size());
  if (rest.empty() || rest == t::kLoopEndless || rest == t::kLoopInf || rest == "i" || rest == "0")
    return {K::count, std::nullopt};
  // Other numerals (full-width, Arabic-Indic …) are numbers but no decimal count.
  if (!allAsciiDigits(rest)) return {K::invalid, std::nullopt};
  if (auto n = digitsCount(rest)) return {K::count, n};
  return {K::invalid, std::nullopt};
}

LoopCount::Parsed LoopCount::parse(std::string_view word) {
  using K = Parsed::Kind;
  std::string_view rest;
  if (word.starts_with("x") || word.starts_with("X"))
    rest = word.substr(1);
  else if (word.starts_with(kTimesSign))
    rest = word.substr(kTimesSign.size());
  else
    return {K::notACount, std::nullopt};
  if (rest == t::kLoopEndless || asciiLower(rest) == t::kLoopInf) return {K::count, std::nullopt};
  if (rest.empty() || !allAsciiDigits(rest)) return {K::notACount, std::nullopt};
  if (auto n = digitsCount(rest)) return {K::count, n};
  return {K::invalid, std::nullopt};
}

std::string LoopCount::label(std::optional<int64_t> count) {
  return count ? t::kLoopTimes + std::to_string(*count) : std::string(t::kLoopEndless);
}

std::string LoopCount::text(std::optional<int64_t> count) {
  return count ? t::kLoopWrittenTimes + std::to_string(*count)
               : std::string(t::kLoopWrittenTimes) + t::kLoopEndless;
}

std::optional<int64_t> LoopCount::clamped(std::optional<int64_t> count, int64_t pass) {
  if (!count) return std::nullopt;
  return inRange(std::max(*count, pass));
}

std::optional<int64_t> LoopCount::more(std::optional<int64_t> count, int64_t pass) {
  const int64_t raised = saturatingAdd(count ? *count : pass, 1);
  return inRange(std::max(pass, raised));
}

std::optional<int64_t> LoopCount::fewer(std::optional<int64_t> count, int64_t pass) {
  if (!count) return std::nullopt;
  return inRange(std::max(saturatingSub(*count, 1), pass));
}

std::string LoopProgress::word() const {
  return isRepeat ? t::kLoopRepeat : t::kLoopVamp;
}

std::string LoopProgress::progress() const {
  if (pass < 1) return LoopCount::label(count);
  return std::to_string(pass) + t::kLoopOf +
         (count ? std::to_string(*count) : std::string(t::kLoopEndless));
}

std::string LoopProgress::label() const {
  return word() + " " + progress();
}

bool LoopRule::armsAgain(std::optional<int64_t> count, int64_t loopsDone) {
  if (!count) return true;
  return loopsDone < saturatingSub(*count, 1);
}

LoopRule::Step LoopRule::step(int64_t frame, int64_t start, int64_t end, bool entered,
                              std::optional<int64_t> count) {
  if (start <= frame && frame < end) return entered ? Step::none : Step::enter;
  if (!entered) return Step::none;
  return count ? Step::end : Step::leave;
}

}  // namespace tavrin

size_t std::hash<tavrin::LoopProgress>::operator()(const tavrin::LoopProgress& p) const noexcept {
  size_t h = std::hash<bool>()(p.isRepeat);
  h = h * 31 + (p.count ? std::hash<int64_t>()(*p.count) + 1 : 0);
  return h * 31 + std::hash<int64_t>()(p.pass);
}
