#include "TavrinCore/osc/OSCPeer.h"

#include "TavrinCore/osc/AsioEndpoint.h"

namespace tavrin {

OSCPeer OSCPeer::v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  OSCPeer p;
  p.address = {a, b, c, d};
  p.isV4 = true;
  p.port = port;
  return p;
}

std::string OSCPeer::description() const {
  const auto e = oscdetail::endpointFor(*this, false);
  return e.address().to_string() + ":" + std::to_string(port);
}

}  // namespace tavrin
