// Any MIDI byte stream as received on the sync input: quarter frames go to
// the reader one data byte at a time, system-exclusive messages whole. The
// reader never reports a frame of a timecode that does not exist, and
// garbage only ever moves its counters forward.
#include <vector>

#include "FuzzSupport.h"
#include "TavrinCore/sync/MIDISync.h"
#include "TavrinCore/sync/MTCReader.h"
#include "TavrinCore/sync/Timecode.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MTCReader reader;
  std::vector<uint8_t> sysex;
  int64_t errors = 0, sequences = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    std::optional<MTCObservation> seen;
    if (b == 0xF1 && i + 1 < size) {
      ++i;
      seen = reader.quarterFrame(data[i] & 0x7F, i);
    } else if (b == 0xF0) {
      sysex.assign(1, b);
    } else if (!sysex.empty()) {
      sysex.push_back(b);
      if (b == 0xF7 || sysex.size() > 64) {
        seen = reader.fullFrame(sysex, i);
        sysex.clear();
      }
    }
    if (seen) {
      FUZZ_CHECK(seen->quarterFrames >= 0);
      const Timecode t = Timecode::fromFrameCount(seen->frameCount(), seen->rate);
      FUZZ_CHECK(t.isValid() && t.frameCount() == seen->frameCount());
      (void)MTC::fullFrameBytes(t);
    }
    FUZZ_CHECK(reader.errors >= errors && reader.sequences >= sequences);
    FUZZ_CHECK(reader.expectedPiece >= 0 && reader.expectedPiece <= 7);
    errors = reader.errors;
    sequences = reader.sequences;
  }
  (void)MTC::decodeQuarterFrames({data, size});
  (void)MTC::decodeFullFrame({data, size});
  (void)MIDIClock::decodeSongPositionPointer({data, size});
  return 0;
}
