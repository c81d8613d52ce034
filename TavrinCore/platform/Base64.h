#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::base64 {

// Standard alphabet with "=" padding: the JSON form of a byte string.
std::string encode(std::string_view bytes);
// Nothing when the text is not well-formed Base64.
std::optional<std::string> decode(std::string_view text);

}  // namespace tavrin::base64
