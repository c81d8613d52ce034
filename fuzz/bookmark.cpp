// Bookmark bytes of a show entry, decoded from the show file's Base64. Bytes
// that read give a bookmark whose own bytes read back to it.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/platform/FileBookmark.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto bookmark = FileBookmark::fromBytes(std::string(fuzz::text(data, size)));
  if (!bookmark) return 0;
  const std::string bytes = bookmark->bytes();
  const auto again = FileBookmark::fromBytes(bytes);
  FUZZ_CHECK(again && *again == *bookmark);
  FUZZ_CHECK(again->bytes() == bytes);
  return 0;
}
