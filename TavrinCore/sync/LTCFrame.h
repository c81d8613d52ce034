#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/sync/TimecodeRate.h"

namespace tavrin {

// The 80-bit frame of linear timecode and where its edges fall in time.
// Bit 0 is sent first; digits are binary-coded decimal, least significant bit
// first. The polarity bit makes every frame hold an even number of zeros, so
// every frame begins from the same level. Pure functions, safe on any thread;
// none allocates.
struct LTCFrame {
  // Frame bits 64–79 as they sit in the high word.
  static constexpr uint64_t syncWord = 0xBFFC;

  struct Word {
    uint64_t lo = 0;  // bits 0–63
    uint64_t hi = 0;  // bits 64–79 in the low 16 bits
    bool operator==(const Word&) const = default;
  };

  // The drop-frame flag follows the timecode's own rate.
  static Word frameWord(const Timecode& timecode);
  static std::array<bool, 80> frameBits(const Timecode& timecode);
  // Hours, minutes, seconds and frames of 80 bits that end in the sync word,
  // at the rate given; not validated.
  static std::optional<Timecode> timecode(std::span<const bool> bits, TimecodeRate rate);
  // Digits of bits 0–63, not validated.
  static Timecode digits(uint64_t lo, TimecodeRate rate);

  // The sample at which the edge starting bit `bit` (or its middle) of frame
  // `frameIndex` falls, counted from the frame that starts at sample 0.
  // Rounded to the nearest sample, halves away from zero, edge by edge, so the
  // frame length never drifts.
  static int64_t sample(int64_t frameIndex, int bit, bool half, TimecodeRate rate,
                        double sampleRate);
  // Frames per second as a fraction (30000/1001 at both 29.97 rates), for
  // edge times worked out exactly.
  struct FrameRate {
    int64_t num = 30;
    int64_t den = 1;
  };
  static FrameRate frameRate(TimecodeRate rate);
  // Bits per second of a rate: 80 per frame.
  static double bitsPerSecond(TimecodeRate rate);
};

}  // namespace tavrin
