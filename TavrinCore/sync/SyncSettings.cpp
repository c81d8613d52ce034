#include "TavrinCore/sync/SyncSettings.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "TavrinCore/sync/Texts.h"

namespace tavrin {

namespace {

// A stored double within ±bound; JSON holds no NaN, but a clamp of one would
// keep it, so it reads as 0.
double bounded(double value, double low, double high) {
  if (std::isnan(value)) return 0;
  return std::clamp(value, low, high);
}

double offset(const json::Reader& r, std::string_view key, double fallback) {
  return bounded(r.optNumber(key).value_or(fallback), -SyncSettings::maxOffsetMs,
                 SyncSettings::maxOffsetMs);
}

double threshold(const json::Reader& r, std::string_view key, double fallback) {
  return bounded(r.optNumber(key).value_or(fallback), 0, SyncSettings::maxThresholdMs);
}

int64_t count(const json::Reader& r, std::string_view key, int64_t fallback, int64_t high) {
  return std::clamp<int64_t>(r.optInteger(key).value_or(fallback), 0, high);
}

}  // namespace

SyncOutSettings SyncSettings::Output::schedulerSettings() const {
  return {mtc.enabled, mtc.offsetMs / 1000.0, midiClock.enabled, midiClock.offsetMs / 1000.0};
}

SyncSettings::MIDIOut SyncSettings::MIDIOut::decode(const json::Reader& r) {
  r.expectObject();
  MIDIOut out;
  out.enabled = r.optBoolean("enabled").value_or(false);
  out.offsetMs = offset(r, "offsetMs", 0);
  return out;
}

json::Value SyncSettings::MIDIOut::encode() const {
  return {{"enabled", enabled}, {"offsetMs", offsetMs}};
}

SyncSettings::LTCOut SyncSettings::LTCOut::decode(const json::Reader& r) {
  r.expectObject();
  LTCOut out;
  out.enabled = r.optBoolean("enabled").value_or(false);
  out.offsetMs = offset(r, "offsetMs", 0);
  out.level = bounded(r.optNumber("level").value_or(0.5), 0, 1);
  out.channel = count(r, "channel", 2, maxChannel);
  return out;
}

json::Value SyncSettings::LTCOut::encode() const {
  return {{"channel", channel}, {"enabled", enabled}, {"level", level}, {"offsetMs", offsetMs}};
}

SyncSettings::Output SyncSettings::Output::decode(const json::Reader& r) {
  r.expectObject();
  Output out;
  if (auto v = r.optObject("mtc")) out.mtc = MIDIOut::decode(*v);
  if (auto v = r.optObject("midiClock")) out.midiClock = MIDIOut::decode(*v);
  if (auto v = r.optObject("ltc")) out.ltc = LTCOut::decode(*v);
  return out;
}

json::Value SyncSettings::Output::encode() const {
  return {{"ltc", ltc.encode()}, {"midiClock", midiClock.encode()}, {"mtc", mtc.encode()}};
}

SyncSettings::Input SyncSettings::Input::decode(const json::Reader& r) {
  r.expectObject();
  Input in;
  if (auto v = r.find("source")) {
    const std::string raw = v->asString();
    const auto source = chaseSource(raw);
    if (!source) v->fail(fmt::format(fmt::runtime(texts::sync::kUnknownChaseSource), raw));
    in.source = *source;
  }
  in.ltcChannel = count(r, "ltcChannel", 0, maxChannel);
  in.mtcOffsetMs = offset(r, "mtcOffsetMs", 0);
  in.ltcOffsetMs = offset(r, "ltcOffsetMs", 0);
  in.freewheelFrames = count(r, "freewheelFrames", 30, maxFreewheelFrames);
  in.locateThresholdMs = threshold(r, "locateThresholdMs", 40);
  in.driftThresholdMs = threshold(r, "driftThresholdMs", 1);
  if (auto v = r.find("correction")) in.correction = Quantization::decode(*v);
  return in;
}

json::Value SyncSettings::Input::encode() const {
  return {{"correction", correction.encode()},  {"driftThresholdMs", driftThresholdMs},
          {"freewheelFrames", freewheelFrames}, {"locateThresholdMs", locateThresholdMs},
          {"ltcChannel", ltcChannel},           {"ltcOffsetMs", ltcOffsetMs},
          {"mtcOffsetMs", mtcOffsetMs},         {"source", rawValue(source)}};
}

SyncSettings SyncSettings::decode(const json::Reader& r) {
  r.expectObject();
  SyncSettings s;
  if (auto v = r.optObject("out")) s.out = Output::decode(*v);
  if (auto v = r.optObject("in")) s.in = Input::decode(*v);
  return s;
}

json::Value SyncSettings::encode() const {
  return {{"in", in.encode()}, {"out", out.encode()}};
}

}  // namespace tavrin
