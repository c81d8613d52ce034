#pragma once

// Texts of the OSC layer: the decoder's refusals and the transport's log lines.
// Counts are filled in as plain decimal numbers.
namespace tavrin::texts::osc {

inline constexpr const char* kPrefix = "OSC: ";

inline constexpr const char* kUnterminatedString = "unterminated string";
inline constexpr const char* kStringPadding = "string padding runs past the end of the packet";
inline constexpr const char* kArgumentPastEnd = "argument runs past the end of the packet";
inline constexpr const char* kBlobSize = "blob size {} exceeds the {} bytes left";
inline constexpr const char* kBlobPadding = "blob padding runs past the end of the packet";
inline constexpr const char* kTrailingBytes = "{} trailing bytes after the packet";
inline constexpr const char* kShortPacket = "packet shorter than 4 bytes";
inline constexpr const char* kPacketLength = "packet length {} is not a multiple of 4";
inline constexpr const char* kNotBundleHeader = "'{}' is not a bundle header";
inline constexpr const char* kElementSizeAlign = "bundle element size {} is not a multiple of 4";
inline constexpr const char* kElementSizeLeft = "bundle element size {} exceeds the {} bytes left";
inline constexpr const char* kElementTrailing = "bundle element has {} trailing bytes";
inline constexpr const char* kAddressSlash = "address '{}' does not start with '/'";
inline constexpr const char* kNoTypeTags = "message '{}' has no type-tag string";
inline constexpr const char* kTypeTagComma = "type-tag string '{}' does not start with ','";
inline constexpr const char* kUnknownTag = "unknown type tag '{}' in '{}'";
// Our own bound: each nesting level is one recursion of the decoder.
inline constexpr const char* kTooDeep = "bundles nested deeper than {} levels";

// Transport.
inline constexpr const char* kBadPort = "bad port {}";
inline constexpr const char* kListenFailed = "OSC: could not listen on UDP port {}: {}";
inline constexpr const char* kHostNotFound = "OSC: the host \"{}\" could not be found: {}";
// A refused datagram, logged at most once per sender and 10 s.
inline constexpr const char* kRefusedLog = "OSC: {} from {}";
inline constexpr const char* kAdvertSkipped =
    "OSC: no service daemon is running; the rig is not advertised on the network";
inline constexpr const char* kServiceNotFound = "OSC: the service \"{}\" could not be found";
inline constexpr const char* kAdvertRenamed = "OSC: the name \"{}\" is taken; advertised as \"{}\"";

}  // namespace tavrin::texts::osc
