#pragma once

#include <string>
#include <string_view>

#include "TavrinCore/osc/OSCPacket.h"
#include "TavrinCore/platform/Json.h"
#include "TavrinCore/rig/wire/RigJson.h"

// A rig document (song, setlist, clock) as JSON bytes, in the one canonical
// form the chunked blobs use too (compact, sorted keys, slashes as they are),
// and as the single blob argument of one OSC message.
namespace tavrin::RigBlob {

// Error when the document holds a number that is not finite or text that is
// not UTF-8.
template <class T>
std::string encode(const T& value) {
  return rigjson::canonical(value.encode());
}

// Error when the bytes are not JSON or not the document.
template <class T>
T decode(std::string_view bytes) {
  const json::Value v = json::parse(bytes);
  return T::decode(json::Reader(v));
}

// The message at `address` whose only argument is the document's bytes as a
// blob. Nothing is built when the document cannot be encoded (Error).
template <class T>
OSCMessage message(const std::string& address, const T& value) {
  return OSCMessage(address, {OSCValue::blob(encode(value))});
}

}  // namespace tavrin::RigBlob
