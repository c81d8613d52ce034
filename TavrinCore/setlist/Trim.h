#pragma once

#include <string>
#include <string_view>

namespace tavrin {

// Trims white space and line breaks at both ends, Unicode spaces included
// (a note pasted from a chat often carries no-break spaces).
std::string trimSpacesAndBreaks(std::string_view text);

}  // namespace tavrin
