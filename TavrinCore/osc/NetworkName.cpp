#include "TavrinCore/osc/NetworkName.h"

#include "TavrinCore/platform/Text.h"

namespace tavrin {

std::string networkName(std::string_view raw, size_t maxCharacters) {
  std::string out;
  size_t count = 0;
  for (const text::CodePoint c : text::codePoints(raw)) {
    if (count == maxCharacters) break;
    // A line break or escape in a name would forge log lines or move the
    // cursor of whoever reads them.
    text::append(out, text::isControl(c.value) ? U' ' : c.value);
    ++count;
  }
  return out;
}

}  // namespace tavrin
