#include "TavrinCore/setlist/Trim.h"

#include "TavrinCore/platform/Text.h"

namespace tavrin {

std::string trimSpacesAndBreaks(std::string_view text) {
  return std::string(text::trimmed(text));
}

}  // namespace tavrin
