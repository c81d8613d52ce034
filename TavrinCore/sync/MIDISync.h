#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "TavrinCore/sync/Timecode.h"
#include "TavrinCore/sync/TimecodeRate.h"

namespace tavrin {

// The bytes of MIDI time code: quarter frames (F1 and one data byte) and the
// full-frame system-exclusive message that tells a receiver where it stands.
// Plain value code, callable from any thread; the fixed-size forms do not
// allocate.
struct MTC {
  // 0: 24 fps, 1: 25 fps, 2: 29.97 drop, 3: 30 fps. 29.97 non-drop has no
  // code of its own and goes out as 3, so it reads back as 30 fps.
  static uint8_t rateCode(TimecodeRate rate);
  static TimecodeRate rate(uint8_t code);
  // Piece 0…7 of a timecode: piece × 16 plus its nibble.
  static uint8_t quarterFrameData(int piece, const Timecode& timecode);
  // F0 7F 7F 01 01 hh mm ss ff F7, the rate code in the top bits of hh.
  static std::array<uint8_t, 10> fullFrameBytes(const Timecode& timecode);
  static std::vector<uint8_t> fullFrame(const Timecode& timecode);
  // The eight data bytes of one sequence, in order; not validated.
  static std::optional<Timecode> decodeQuarterFrames(std::span<const uint8_t> dataBytes);
  // A whole full-frame message of any device number; not validated.
  static std::optional<Timecode> decodeFullFrame(std::span<const uint8_t> bytes);
};

// The bytes of MIDI clock: 24 timing clocks per quarter note, start,
// continue, stop and the song position pointer in sixteenths.
struct MIDIClock {
  static constexpr int64_t ticksPerClock = 40;
  static constexpr int64_t ticksPerMIDIBeat = 240;
  static constexpr int64_t maxSongPosition = 16383;
  static constexpr uint8_t clock = 0xF8;
  static constexpr uint8_t start = 0xFA;
  static constexpr uint8_t continueByte = 0xFB;
  static constexpr uint8_t stop = 0xFC;
  static constexpr uint8_t songPositionStatus = 0xF2;

  // The sixteenth at or before a tick, 0 … 16,383.
  static int64_t songPositionBeats(int64_t tick);
  static std::array<uint8_t, 3> songPositionPointerBytes(int64_t tick);
  static std::vector<uint8_t> songPositionPointer(int64_t tick);
  // The sixteenths of exactly F2 lsb msb; none for anything else.
  static std::optional<int64_t> decodeSongPositionPointer(std::span<const uint8_t> bytes);
};

}  // namespace tavrin
