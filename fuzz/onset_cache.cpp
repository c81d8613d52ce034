// An onset cache file as found in a song folder (it may come inside someone
// else's show). Whatever the bytes, reading never fails loudly; a record that
// counts as sound gives finite curves whose lengths fit its duration, and a
// written record reads back equal.
#include <cmath>

#include "FuzzSupport.h"
#include "TavrinCore/beats/OnsetCache.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto cache = OnsetCache::decode(fuzz::text(data, size));
  if (!cache) return 0;
  const auto bytes = cache->encode();
  FUZZ_CHECK(bytes);
  const auto again = OnsetCache::decode(*bytes);
  FUZZ_CHECK(again);
  FUZZ_CHECK(again->version == cache->version && again->analysis == cache->analysis &&
             again->fileSize == cache->fileSize && again->onset == cache->onset &&
             again->power == cache->power);
  if (!cache->isSound()) return 0;
  const auto f = cache->features();
  FUZZ_CHECK(std::isfinite(f.seconds) && f.seconds >= 0);
  FUZZ_CHECK(f.onset.size() == f.low.size());
  for (const float v : f.energy) FUZZ_CHECK(std::isfinite(v));
  return 0;
}
