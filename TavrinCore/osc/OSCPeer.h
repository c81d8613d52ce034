#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>

#include "TavrinCore/platform/Fnv1a64.h"

namespace tavrin {

// A remote UDP endpoint that has sent to an OSC server. The address is kept
// as 16 bytes (IPv4 peers of a dual-stack socket as their plain IPv4 form),
// so the rig's lists never see the socket library.
struct OSCPeer {
  std::array<uint8_t, 16> address{};
  bool isV4 = true;
  uint16_t port = 0;
  uint32_t scope = 0;

  static OSCPeer v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);
  // "a.b.c.d:port" for IPv4 (also when it came through an IPv6 socket),
  // "addr:port" for IPv6.
  std::string description() const;

  auto operator<=>(const OSCPeer&) const = default;
};

}  // namespace tavrin

template <>
struct std::hash<tavrin::OSCPeer> {
  size_t operator()(const tavrin::OSCPeer& p) const noexcept {
    tavrin::Fnv1a64 h;
    h.bytes(p.address.data(), p.address.size()).integer(uint64_t{p.port});
    return size_t(h.value() ^ p.scope ^ (p.isV4 ? 0x9e37u : 0));
  }
};
