#include "TavrinCore/shell/SelfTest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "TavrinCore/shell/Texts.h"

namespace tavrin::SelfTest {

namespace T = texts::shell;

namespace {

template <class V>
std::string orText(const std::optional<V>& value, const char* absent) {
  return value ? fmt::format("{}", *value) : std::string(absent);
}

}  // namespace

std::optional<double> number(const std::optional<std::string>& text) {
  if (!text || text->empty() || std::isspace(static_cast<unsigned char>(text->front())))
    return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text->c_str(), &end);
  if (end != text->c_str() + text->size()) return std::nullopt;
  return value;
}

std::optional<Quantization> quantization(const std::optional<std::string>& text) {
  if (text == "off") return Quantization::off();
  if (text == "beat") return Quantization::beat();
  if (text == "bar") return Quantization::bar();
  return std::nullopt;
}

double playSeconds(double seconds) {
  if (!std::isfinite(seconds)) return 1.0;
  return std::clamp(seconds, 0.0, 3600.0);
}

Settings read(Environment env) {
  Settings s;
  s.seconds = playSeconds(number(env("TAVRIN_SELFTEST_SECONDS")).value_or(1.0));
  s.muteInverted = env("TAVRIN_SELFTEST_MUTE_INV") == "1";
  s.click = env("TAVRIN_SELFTEST_CLICK") == "1";
  s.syncOut = env("TAVRIN_SELFTEST_SYNC") == "1";
  s.launch = quantization(env("TAVRIN_SELFTEST_LAUNCH"));
  s.land = quantization(env("TAVRIN_SELFTEST_LAND"));
  s.rate = number(env("TAVRIN_SELFTEST_RATE"));
  return s;
}

std::string playLine(const Measurements& m) {
  return fmt::format(fmt::runtime(T::kSelfTestPlay), m.seconds, m.position,
                     orText(m.maxDeltaFrames, T::kNotAvailable), m.holdPeakDb,
                     orText(m.triggerLatencyFrames, T::kNotAvailable),
                     orText(m.startLatencyFrames, T::kNotAvailable), m.ioBufferFrames,
                     orText(m.clickFrame, T::kOff), orText(m.ltcFrame, T::kOff));
}

std::string syncLine(const SyncOut& s) {
  const std::string lead = s.leadMs ? fmt::format("{:.1f}", *s.leadMs) : T::kNotAvailable;
  return fmt::format(fmt::runtime(T::kSelfTestSync), s.mtc.value_or(T::kOff), s.quarterFrames,
                     s.clocks, s.songPosition, lead, s.windowFrames, s.windowMs, s.outLatencyMs,
                     s.packets);
}

std::string rateSwitchFailed(const std::string& why) {
  return fmt::format(fmt::runtime(T::kRateSwitchFailed), why);
}

std::string rateRestoreFailed(const std::string& why) {
  return fmt::format(fmt::runtime(T::kRateRestoreFailed), why);
}

}  // namespace tavrin::SelfTest
