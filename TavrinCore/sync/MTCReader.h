#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "TavrinCore/sync/TimecodeRate.h"

namespace tavrin {

// One reading of incoming MIDI time code.
struct MTCObservation {
  // 4 × the frame carried by the current sequence + the piece; 4 × the frame
  // of a full frame.
  int64_t quarterFrames = 0;
  // Host clock time at which the message arrived.
  uint64_t hostTime = 0;
  TimecodeRate rate = TimecodeRate::fps30;
  // True for quarter frames (the sender runs), false for a full frame (a locate).
  bool running = false;

  int64_t frameCount() const;
  bool operator==(const MTCObservation&) const = default;
};

// Assembles quarter frames into timecode and reads full frames. A plain value
// owned by the one thread that receives the MIDI: no locks, no allocation.
// Garbage only moves the counters.
struct MTCReader {
  uint32_t nibbles = 0;
  int expectedPiece = 0;
  int64_t currentFrame = -1;
  TimecodeRate rate = TimecodeRate::fps30;
  int64_t sequences = 0;
  int64_t errors = 0;
  int64_t jumps = 0;

  // Forgets the sequence in progress; counters and rate stay.
  void reset();
  // The data byte after F1 (only its low seven bits count).
  std::optional<MTCObservation> quarterFrame(uint8_t data, uint64_t hostTime);
  // One whole system-exclusive message, F0 … F7. Anything that is not a full
  // frame is ignored without counting.
  std::optional<MTCObservation> fullFrame(std::span<const uint8_t> bytes, uint64_t hostTime);

  bool operator==(const MTCReader&) const = default;
};

}  // namespace tavrin
