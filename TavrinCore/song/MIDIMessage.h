#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// The MIDI channel message of a marker action. Values are stored as read and
// limited only when the bytes are made.
struct MIDIMessage {
  enum class Kind { noteOn, noteOff, controlChange, programChange };

  Kind kind = Kind::noteOn;
  int64_t channel = 1;  // counted from 1
  int64_t data1 = 0;
  int64_t data2 = 0;                // not sent for a program change
  std::optional<std::string> port;  // none or empty: the MIDI actions destination

  static const char* rawValue(Kind kind);
  static std::optional<Kind> kindFromRaw(std::string_view raw);
  static const char* kindLabel(Kind kind);

  struct Bytes {
    std::array<uint8_t, 3> bytes{};
    int count = 0;
    bool operator==(const Bytes&) const = default;
  };
  Bytes bytes() const;
  std::string label() const;

  static MIDIMessage decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const MIDIMessage&) const = default;
};

}  // namespace tavrin
