#include "TavrinCore/platform/PeerCredentials.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace tavrin {

std::optional<uint32_t> peerUserID(int socketDescriptor) {
  if (socketDescriptor < 0) return std::nullopt;
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof(credentials))
    return std::nullopt;
  return static_cast<uint32_t>(credentials.uid);
}

uint32_t currentUserID() {
  return static_cast<uint32_t>(::getuid());
}

}  // namespace tavrin
