#include "TavrinCore/sync/Timecode.h"

#include <vector>

#include <fmt/format.h>

#include "TavrinCore/sync/Texts.h"
#include "TavrinCore/timebase/TimeMath.h"

namespace tavrin {

using namespace timemath;

namespace {

// Drop-frame arithmetic: a ten-minute block holds 17,982 real frames and
// skips 18 labels; each minute after its first holds 1,798 real frames.
constexpr int64_t kFramesPerTenMinutesDF = 17982;
constexpr int64_t kFramesPerDroppedMinuteDF = 1798;

std::string_view trimmedBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<int64_t> decimal(std::string_view piece) {
  piece = trimmedBlanks(piece);
  bool negative = false;
  if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
    negative = piece.front() == '-';
    piece.remove_prefix(1);
  }
  if (piece.empty()) return std::nullopt;
  for (char c : piece)
    if (c < '0' || c > '9') return std::nullopt;
  // Read as the negative value so that the smallest 64-bit number still fits.
  int64_t value = 0;
  for (char c : piece) {
    if (__builtin_mul_overflow(value, 10, &value)) return std::nullopt;
    if (__builtin_sub_overflow(value, c - '0', &value)) return std::nullopt;
  }
  if (negative) return value;
  if (value == kInt64Min) return std::nullopt;
  return -value;
}

}  // namespace

Timecode Timecode::fromFrameCount(int64_t frameCount, TimecodeRate rate) {
  int64_t n = frameCount < 0 ? 0 : frameCount;
  if (isDropFrame(rate)) {
    // Real frames to labels: add back the labels each block and minute skipped.
    const int64_t blocks = n / kFramesPerTenMinutesDF;
    const int64_t rest = n % kFramesPerTenMinutesDF;
    const int64_t inBlock = rest < 2 ? 0 : 2 * ((rest - 2) / kFramesPerDroppedMinuteDF);
    n = saturatingAdd(n, saturatingAdd(saturatingMul(18, blocks), inBlock));
  }
  const int64_t f = nominalFrames(rate);
  // One division by the frame rate; the rest divide by constants, which the
  // compiler turns into multiplications (n is not negative here).
  const int64_t totalSeconds = timemath::nonNegativeQuotient(n, f);
  Timecode tc;
  tc.rate = rate;
  tc.frames = n - totalSeconds * f;
  const int64_t totalMinutes = totalSeconds / 60;
  tc.seconds = totalSeconds - totalMinutes * 60;
  const int64_t totalHours = totalMinutes / 60;
  tc.minutes = totalMinutes - totalHours * 60;
  tc.hours = totalHours % 24;
  return tc;
}

std::optional<Timecode> Timecode::parse(std::string_view text, TimecodeRate rate) {
  std::vector<int64_t> fields;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ':' && text[i] != ';' && text[i] != '.') continue;
    const std::string_view piece = text.substr(start, i - start);
    start = i + 1;
    if (piece.empty()) continue;  // adjacent separators count as one
    auto value = decimal(piece);
    if (!value) return std::nullopt;
    fields.push_back(*value);
    if (fields.size() > 4) return std::nullopt;
  }
  if (fields.size() != 4) return std::nullopt;
  Timecode tc{fields[0], fields[1], fields[2], fields[3], rate};
  if (!tc.isValid()) return std::nullopt;
  return tc;
}

int64_t Timecode::frameCount() const {
  const int64_t totalMinutes = saturatingAdd(saturatingMul(hours, 60), minutes);
  const int64_t totalSeconds = saturatingAdd(saturatingMul(totalMinutes, 60), seconds);
  const int64_t count = saturatingAdd(saturatingMul(totalSeconds, nominalFrames(rate)), frames);
  if (!isDropFrame(rate)) return count;
  // Frames 0 and 1 are skipped at the start of every minute but each tenth.
  const int64_t dropped = saturatingMul(2, saturatingSub(totalMinutes, totalMinutes / 10));
  return saturatingSub(count, dropped);
}

bool Timecode::isValid() const {
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
    return false;
  if (frames < 0 || frames >= nominalFrames(rate)) return false;
  if (isDropFrame(rate) && seconds == 0 && frames < 2 && minutes % 10 != 0) return false;
  return true;
}

std::string Timecode::formatted() const {
  return fmt::format(fmt::runtime(texts::sync::kTimecodeFormat), hours, minutes, seconds,
                     isDropFrame(rate) ? ";" : ":", frames);
}

}  // namespace tavrin
