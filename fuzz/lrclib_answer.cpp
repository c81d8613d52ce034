// Any bytes as an answer of the lyrics service: reading gives records or
// the one "could not be read" failure, never another exception, and the
// records rank without losing any.
#include "FuzzSupport.h"
#include "TavrinCore/song/LRCLibClient.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<LRCLibRecord> records;
  try {
    records = LRCLibClient::decodeAnswer(fuzz::text(data, size));
  } catch (const LRCLibError& e) {
    FUZZ_CHECK(e.kind == LRCLibError::Kind::unreadable);
    return 0;
  }
  const auto ranked = LRCLibClient::ranked(records, 200.0);
  FUZZ_CHECK(ranked.size() == records.size());
  for (const auto& r : records) (void)r.encodeJSON();
  return 0;
}
