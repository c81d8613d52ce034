// Base64 text from documents: decoding must refuse or give bytes that encode
// back to text of the same length, and any bytes survive a round trip.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/platform/Base64.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);

  // The input as bytes: always round-trips.
  const std::string encoded = base64::encode(input);
  FUZZ_CHECK(encoded.size() == (input.size() + 2) / 3 * 4);
  const auto bytes = base64::decode(encoded);
  FUZZ_CHECK(bytes && *bytes == input);

  // The input as text: refused, or bytes of the length the text stands for,
  // which encode to text that decodes to the same bytes again.
  if (const auto decoded = base64::decode(input)) {
    FUZZ_CHECK(base64::encode(*decoded).size() == input.size());
    FUZZ_CHECK(base64::decode(base64::encode(*decoded)) == decoded);
  }
  return 0;
}
