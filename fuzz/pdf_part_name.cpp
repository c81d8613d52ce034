// File names of band parts, received with songs or dropped by the user: any
// name gives trimmed, non-empty pieces, and the part is one piece of the name.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/PDFScore/PDFPartName.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view name = fuzz::text(data, size);
  const auto r = PDFPartName::parse(name);
  if (r.part) {
    FUZZ_CHECK(!r.part->empty());
    FUZZ_CHECK(name.find(*r.part) != std::string_view::npos);
  }
  if (r.song) FUZZ_CHECK(!r.song->empty());
  return 0;
}
