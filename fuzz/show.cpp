// Show (setlist) files. A file the reader accepts is written back in a form
// that reads as the same setlist, and that form is stable.
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/setlist/SetlistFile.h"

using namespace tavrin;

namespace {

Setlist read(std::string_view text) {
  const json::Value value = json::parse(text);
  return Setlist::decode(json::Reader(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<Setlist> setlist;
  try {
    setlist = read(fuzz::text(data, size));
  } catch (const Error&) {
    return 0;
  }
  const std::string written = SetlistFile::encoded(*setlist);
  // The writer leaves out set sheet options equal to the standard ones, and
  // absent options mean the standard ones: the same document.
  if (setlist->setSheetOptions && setlist->setSheetOptions->isStandard())
    setlist->setSheetOptions.reset();
  const Setlist again = read(written);
  FUZZ_CHECK(again == *setlist);
  FUZZ_CHECK(SetlistFile::encoded(again) == written);
  return 0;
}
