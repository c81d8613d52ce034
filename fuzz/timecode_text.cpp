// Timecode typed by people or read from files, at every rate. A label that
// reads is valid, prints as text that reads back to it, and its frame count
// leads back to the same label.
#include "FuzzSupport.h"
#include "TavrinCore/sync/Timecode.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const TimecodeRate rate : kAllTimecodeRates) {
    const auto timecode = Timecode::parse(fuzz::text(data, size), rate);
    if (!timecode) continue;
    FUZZ_CHECK(timecode->isValid());
    FUZZ_CHECK(timecode->rate == rate);
    FUZZ_CHECK(Timecode::parse(timecode->formatted(), rate) == timecode);
    FUZZ_CHECK(Timecode::fromFrameCount(timecode->frameCount(), rate) == *timecode);
  }
  return 0;
}
