#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TavrinCore/osc/OSCValue.h"
#include "TavrinCore/platform/Error.h"

namespace tavrin {

// The one error of the OSC layer. what() reads "OSC: " and the reason.
class OSCDecodeError : public Error {
 public:
  explicit OSCDecodeError(std::string reason);
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

struct OSCMessage {
  std::string address;
  std::vector<OSCValue> arguments;

  OSCMessage() = default;
  OSCMessage(std::string address, std::vector<OSCValue> arguments = {})
      : address(std::move(address)), arguments(std::move(arguments)) {}

  // One datagram's bytes; never fails.
  std::string encode() const;
  void encodeInto(std::string& out) const;
  bool operator==(const OSCMessage&) const = default;
};

struct OSCPacket;

struct OSCBundle {
  OSCTimetag timetag;
  std::vector<OSCPacket> elements;

  std::string encode() const;
  void encodeInto(std::string& out) const;
  bool operator==(const OSCBundle& other) const;
};

struct OSCPacket {
  std::variant<OSCMessage, OSCBundle> content;

  // Nesting levels of bundles the decoder accepts: every level is one
  // recursion, and no peer of this system nests at all.
  static constexpr int kMaxBundleDepth = 8;

  OSCPacket(OSCMessage m) : content(std::move(m)) {}
  OSCPacket(OSCBundle b) : content(std::move(b)) {}

  // Decodes exactly one packet from a whole datagram; throws OSCDecodeError.
  static OSCPacket decode(std::string_view data);

  std::string encode() const;
  void encodeInto(std::string& out) const;
  // Every message, bundles flattened depth first in element order.
  std::vector<OSCMessage> messages() const;
  const OSCMessage* message() const { return std::get_if<OSCMessage>(&content); }

  bool operator==(const OSCPacket&) const = default;
};

inline bool OSCBundle::operator==(const OSCBundle& other) const {
  return timetag == other.timetag && elements == other.elements;
}

}  // namespace tavrin
