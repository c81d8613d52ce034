#include "TavrinCore/sync/MIDISync.h"

#include <algorithm>

namespace tavrin {

uint8_t MTC::rateCode(TimecodeRate rate) {
  switch (rate) {
    case TimecodeRate::fps24:
      return 0;
    case TimecodeRate::fps25:
      return 1;
    case TimecodeRate::fps2997DF:
      return 2;
    case TimecodeRate::fps2997NDF:
    case TimecodeRate::fps30:
      return 3;
  }
  return 3;
}

TimecodeRate MTC::rate(uint8_t code) {
  switch (code & 3) {
    case 0:
      return TimecodeRate::fps24;
    case 1:
      return TimecodeRate::fps25;
    case 2:
      return TimecodeRate::fps2997DF;
    default:
      return TimecodeRate::fps30;
  }
}

uint8_t MTC::quarterFrameData(int piece, const Timecode& t) {
  const int p = piece & 7;
  // Fields are masked to their bit widths, so a value out of range still gives
  // a well-formed byte.
  const auto bits = [](int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0xFF); };
  uint8_t nibble = 0;
  switch (p) {
    case 0:
      nibble = bits(t.frames) & 0x0F;
      break;
    case 1:
      nibble = (bits(t.frames) >> 4) & 0x01;
      break;
    case 2:
      nibble = bits(t.seconds) & 0x0F;
      break;
    case 3:
      nibble = (bits(t.seconds) >> 4) & 0x03;
      break;
    case 4:
      nibble = bits(t.minutes) & 0x0F;
      break;
    case 5:
      nibble = (bits(t.minutes) >> 4) & 0x03;
      break;
    case 6:
      nibble = bits(t.hours) & 0x0F;
      break;
    default:
      nibble = static_cast<uint8_t>(((bits(t.hours) >> 4) & 0x01) | (rateCode(t.rate) << 1));
      break;
  }
  return static_cast<uint8_t>(p * 16 + nibble);
}

std::array<uint8_t, 10> MTC::fullFrameBytes(const Timecode& t) {
  const auto byte = [](int64_t v) { return static_cast<uint8_t>(static_cast<uint64_t>(v) & 0x7F); };
  const auto hours =
      static_cast<uint8_t>((static_cast<uint64_t>(t.hours) % 32) + 32 * rateCode(t.rate));
  return {0xF0,           0x7F, 0x7F, 0x01, 0x01, hours, byte(t.minutes), byte(t.seconds),
          byte(t.frames), 0xF7};
}

std::vector<uint8_t> MTC::fullFrame(const Timecode& timecode) {
  const auto bytes = fullFrameBytes(timecode);
  return {bytes.begin(), bytes.end()};
}

std::optional<Timecode> MTC::decodeQuarterFrames(std::span<const uint8_t> data) {
  if (data.size() != 8) return std::nullopt;
  if (data[0] >= 0x10) return std::nullopt;
  for (size_t k = 1; k < 8; ++k) {
    if ((data[k] >> 4) != k) return std::nullopt;
  }
  const auto low = [&](size_t k) { return static_cast<int64_t>(data[k] & 0x0F); };
  Timecode t;
  t.frames = low(0) + 16 * low(1);
  t.seconds = low(2) + 16 * low(3);
  t.minutes = low(4) + 16 * low(5);
  t.hours = low(6) + 16 * (low(7) % 2);
  t.rate = rate(static_cast<uint8_t>((low(7) / 2) % 4));
  return t;
}

std::optional<Timecode> MTC::decodeFullFrame(std::span<const uint8_t> b) {
  if (b.size() != 10) return std::nullopt;
  if (b[0] != 0xF0 || b[1] != 0x7F || b[3] != 0x01 || b[4] != 0x01 || b[9] != 0xF7)
    return std::nullopt;
  Timecode t;
  t.hours = b[5] % 32;
  t.rate = rate(static_cast<uint8_t>((b[5] / 32) % 4));
  t.minutes = b[6];
  t.seconds = b[7];
  t.frames = b[8];
  return t;
}

int64_t MIDIClock::songPositionBeats(int64_t tick) {
  if (tick < 0) return 0;
  return std::min(tick / ticksPerMIDIBeat, maxSongPosition);
}

std::array<uint8_t, 3> MIDIClock::songPositionPointerBytes(int64_t tick) {
  const int64_t beats = songPositionBeats(tick);
  return {songPositionStatus, static_cast<uint8_t>(beats % 128), static_cast<uint8_t>(beats / 128)};
}

std::vector<uint8_t> MIDIClock::songPositionPointer(int64_t tick) {
  const auto bytes = songPositionPointerBytes(tick);
  return {bytes.begin(), bytes.end()};
}

std::optional<int64_t> MIDIClock::decodeSongPositionPointer(std::span<const uint8_t> bytes) {
  if (bytes.size() != 3 || bytes[0] != songPositionStatus) return std::nullopt;
  return (bytes[1] % 128) + 128 * (bytes[2] % 128);
}

}  // namespace tavrin
