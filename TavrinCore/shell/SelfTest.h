#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "TavrinCore/timebase/Quantization.h"

namespace tavrin {

// The scripted self-test's settings and report lines. Started with
// $TAVRIN_SELFTEST "1", it plays, measures, runs a seek stress test, prints
// the engine log and quits with status 0; a script reads the printed log.
namespace SelfTest {

// Read once when the self-test starts.
struct Settings {
  double seconds = 1.0;
  bool muteInverted = false;  // mutes tracks whose name contains "_inv"
  bool click = false;
  bool syncOut = false;
  std::optional<Quantization> launch;
  std::optional<Quantization> land;
  std::optional<double> rate;
  bool operator==(const Settings&) const = default;
};

// getenv-like: answers a variable's value, nothing when unset.
using Environment = std::optional<std::string> (*)(const char* name);
Settings read(Environment environment);

// A whole text that is a number: not empty, no leading white space, consumed
// completely ("2.5", "48000"; not " 2", "48k").
std::optional<double> number(const std::optional<std::string>& text);
// "off", "beat", "bar" exactly; nothing for anything else.
std::optional<Quantization> quantization(const std::optional<std::string>& text);
// The seconds as the wait can take them: finite, 0 … one hour.
double playSeconds(double seconds);

// What the measurement lines print, taken from the engine's snapshot; texts
// already formatted where the engine owns the form (clock, timecode).
struct Measurements {
  double seconds = 0;
  std::string position;                   // clock text
  std::optional<int64_t> maxDeltaFrames;  // "n/a" when absent
  double holdPeakDb = 0;
  std::optional<int64_t> triggerLatencyFrames;
  std::optional<int64_t> startLatencyFrames;
  int64_t ioBufferFrames = 0;
  std::optional<int64_t> clickFrame;  // "off" when absent
  std::optional<int64_t> ltcFrame;
};
struct SyncOut {
  std::optional<std::string> mtc;  // timecode text; "off" when nothing was sent
  int64_t quarterFrames = 0;
  int64_t clocks = 0;
  int64_t songPosition = 0;
  std::optional<double> leadMs;  // "n/a" when absent
  int64_t windowFrames = 0;
  double windowMs = 0;
  double outLatencyMs = 0;
  int64_t packets = 0;
};

std::string playLine(const Measurements& m);
std::string syncLine(const SyncOut& s);
std::string rateSwitchFailed(const std::string& why);
std::string rateRestoreFailed(const std::string& why);

}  // namespace SelfTest

}  // namespace tavrin
