// Any bytes as audio samples for the LTC decoder, at every rate and in odd
// block sizes: the decoder never reports a frame of a timecode that does not
// exist, keeps its lists in bounds and moves its counters only forward.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "TavrinCore/sync/LTCDecoder.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const TimecodeRate rate = kAllTimecodeRates[data[0] % kAllTimecodeRates.size()];
  const double sampleRates[] = {44100, 48000, 96000, 8000};
  LTCDecoder decoder;
  decoder.configure(rate, sampleRates[(data[0] >> 4) % 4]);
  const size_t block = 1 + data[1] % 97;
  std::vector<float> samples((size - 2) / sizeof(float));
  if (!samples.empty()) std::memcpy(samples.data(), data + 2, samples.size() * sizeof(float));
  int64_t index = 0, glitches = 0, errors = 0;
  for (size_t at = 0; at < samples.size(); at += block) {
    const auto n = static_cast<int64_t>(std::min(block, samples.size() - at));
    decoder.feed(samples.data() + at, n, index);
    // Now and then a gap in the indices.
    index += n + ((at / block) % 7 == 6 ? 3 : 0);
    FUZZ_CHECK(decoder.outputCount() >= 0 && decoder.outputCount() <= LTCDecoder::outputCapacity);
    for (int i = 0; i < decoder.outputCount(); ++i) {
      const auto& frame = decoder.output()[static_cast<size_t>(i)];
      FUZZ_CHECK(frame.timecode.isValid() && frame.timecode.rate == rate);
      FUZZ_CHECK(frame.frameCount == frame.timecode.frameCount());
    }
    decoder.clearOutput();
    FUZZ_CHECK(decoder.glitches() >= glitches && decoder.syncErrors() >= errors);
    glitches = decoder.glitches();
    errors = decoder.syncErrors();
    (void)decoder.detectedRate();
  }
  return 0;
}
