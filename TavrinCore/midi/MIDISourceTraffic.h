#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace tavrin {

// What one MIDI source sent since the control input was made, as the settings
// and diagnostics show it.
struct MIDISourceTraffic {
  int32_t sourceID = 0;
  int64_t messages = 0;  // 32-bit words received
  std::optional<std::string> busiest;
  int64_t busiestCount = 0;

  bool operator==(const MIDISourceTraffic&) const = default;

  // The traffic key of a word: its status byte high, its first data byte
  // (seven bits) low.
  static uint16_t key(uint32_t word) {
    return static_cast<uint16_t>(((word >> 8) & 0xFF00u) | ((word >> 8) & 0x7Fu));
  }
  // "Note 60 · ch 1", "PC 6 · ch 1", "Clock", "System F3" …
  static std::string messageName(uint16_t key);
  // A source's summary from its total and its counts by key: the busiest key
  // (the lower key among equal counts).
  static MIDISourceTraffic summary(int32_t sourceID, int64_t total,
                                   const std::map<uint16_t, int64_t>& byKey);
};

}  // namespace tavrin
