#pragma once

#include <string_view>

namespace tavrin {

// Whether a text is an IPv4 or IPv6 literal or a host name (RFC 1123 labels).
bool isHostLiteralOrName(std::string_view host);

}  // namespace tavrin
