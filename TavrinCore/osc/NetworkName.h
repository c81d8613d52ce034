#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrin {

// The most characters of a name that a peer gives (a satellite's hello, a
// service found on the network) that the rig keeps and shows.
inline constexpr size_t kMaxNetworkNameCharacters = 64;

// A name from the network made fit to show and log as plain text: malformed
// UTF-8 bytes become U+FFFD, control characters (line breaks, escapes) become
// spaces, and it is cut to whole characters.
std::string networkName(std::string_view raw, size_t maxCharacters = kMaxNetworkNameCharacters);

}  // namespace tavrin
