#pragma once

#include <cstdint>
#include <optional>

namespace tavrin {

// The user id of the process at the other end of a local (Unix) socket, as
// the kernel recorded it when the peer connected; nothing when the kernel
// cannot tell. A running instance answers only its own user.
std::optional<uint32_t> peerUserID(int socketDescriptor);
uint32_t currentUserID();

}  // namespace tavrin
