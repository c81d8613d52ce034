// The beat map of a song file. An accepted map reads back equal from what it
// writes (beat times and strengths already at their stored precision), and
// deriving a tempo map from it either succeeds or fails with a message,
// never with undefined behaviour.
#include "FuzzSupport.h"
#include "TavrinCore/beatmap/BeatMap.h"
#include "TavrinCore/beatmap/TempoMapDerivation.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BeatMap map;
  try {
    map = BeatMap::decode(json::Reader(json::parse(fuzz::text(data, size))));
  } catch (const Error&) {
    return 0;
  }
  // Huge maps only slow the fuzzer down without reaching new code.
  if (map.beats.size() > 4096) return 0;
  json::Value written;
  try {
    written = map.encode();
    json::requireFinite(written);
  } catch (const Error&) {
    return 0;  // a number that cannot be written (an overflowing tempo)
  }
  const BeatMap again = BeatMap::decode(json::Reader(written));
  FUZZ_CHECK(again.encode() == written);
  try {
    (void)TempoMapDerivation::map(map);
  } catch (const TempoMapDerivation::Failure&) {
  }
  (void)TempoMapDerivation::leadIn(map);
  (void)map.downbeatIndices();
  (void)map.isOnGrid();
  (void)map.doubled();
  (void)map.halved();
  (void)map.extendedBefore(3);
  (void)map.beatsBefore(0);
  (void)map.movingDownbeat(0, 1, false);
  return 0;
}
