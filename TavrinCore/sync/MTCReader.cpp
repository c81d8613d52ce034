#include "TavrinCore/sync/MTCReader.h"

#include "TavrinCore/sync/MIDISync.h"
#include "TavrinCore/sync/Timecode.h"

namespace tavrin {

int64_t MTCObservation::frameCount() const {
  // Rounds down for negative positions too.
  return quarterFrames >= 0 ? quarterFrames / 4 : -((-quarterFrames + 3) / 4);
}

void MTCReader::reset() {
  nibbles = 0;
  expectedPiece = 0;
  currentFrame = -1;
}

std::optional<MTCObservation> MTCReader::quarterFrame(uint8_t data, uint64_t hostTime) {
  const int piece = (data >> 4) & 7;
  const uint32_t nibble = data & 0x0F;
  if (piece == expectedPiece) {
    if (piece == 0) {
      nibbles = 0;
      // One sequence spans two frames.
      if (currentFrame >= 0) currentFrame += 2;
    }
  } else {
    ++errors;
    reset();
    if (piece > 0) return std::nullopt;
  }
  nibbles |= nibble << (4 * piece);
  expectedPiece = piece + 1;
  if (piece < 7) {
    if (currentFrame < 0) return std::nullopt;
    return MTCObservation{4 * currentFrame + piece, hostTime, rate, true};
  }

  expectedPiece = 0;
  ++sequences;
  Timecode t;
  t.frames = nibbles & 0x1F;
  t.seconds = (nibbles >> 8) & 0x3F;
  t.minutes = (nibbles >> 16) & 0x3F;
  t.hours = (nibbles >> 24) & 0x1F;
  t.rate = MTC::rate(static_cast<uint8_t>((nibbles >> 29) & 3));
  if (!t.isValid()) {
    ++errors;
    currentFrame = -1;
    return std::nullopt;
  }
  rate = t.rate;
  const int64_t frame = t.frameCount();
  if (frame != currentFrame) {
    if (currentFrame >= 0) ++jumps;
    currentFrame = frame;
  }
  return MTCObservation{4 * frame + 7, hostTime, t.rate, true};
}

std::optional<MTCObservation> MTCReader::fullFrame(std::span<const uint8_t> bytes,
                                                   uint64_t hostTime) {
  const auto t = MTC::decodeFullFrame(bytes);
  if (!t) return std::nullopt;
  if (!t->isValid()) {
    ++errors;
    return std::nullopt;
  }
  rate = t->rate;
  reset();
  return MTCObservation{4 * t->frameCount(), hostTime, t->rate, false};
}

}  // namespace tavrin
