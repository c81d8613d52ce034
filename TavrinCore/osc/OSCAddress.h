#pragma once

#include <string_view>

namespace tavrin::OSCAddress {

// Whether an OSC address pattern ("?", "*", "[a-c]", "[!x]", "{a,b}") matches
// a concrete address, byte by byte. A malformed pattern matches nothing.
bool matches(std::string_view pattern, std::string_view address);

}  // namespace tavrin::OSCAddress
