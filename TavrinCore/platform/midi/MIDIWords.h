#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "TavrinCore/platform/midi/MIDITypes.h"

namespace tavrin {

// Universal MIDI packets inside, MIDI 1.0 bytes at the edge. Every function
// here is free of allocation and locks, so the sender and receive threads use
// them as they are.
namespace midiWords {

// Message type (bits 28-31) of a word.
constexpr uint32_t messageType(uint32_t word) {
  return word >> 28;
}

// The word of a one- to three-byte MIDI 1.0 message, group 0: message type 2
// for channel messages (status 0x80-0xEF), 1 for system common and real time;
// the status in bits 16-23, the data bytes (seven bits each) below it when
// the message has them.
uint32_t word(uint8_t status, uint8_t data1, uint8_t data2, int count);

// Bytes a MIDI 1.0 message with this status byte takes, status included; 0
// for a data byte and for system exclusive (which runs until 0xF7).
int messageLength(uint8_t status);

// Packets of one MIDI 1.0 message (a channel or system message, or a whole
// system exclusive message from 0xF0 to 0xF7), all stamped `hostNs`. System
// exclusive becomes seven-bit packets of up to six data bytes each. Returns
// how many packets were written; 0 when the bytes are not one message or the
// packets would not fit `out`.
size_t packetsFromMessage(std::span<const uint8_t> message, int64_t hostNs,
                          std::span<MIDIPacket> out);

// Turns packets back into MIDI 1.0 bytes, one message at a time. System
// exclusive packets are gathered until their end packet; a message longer
// than the gathering buffer is cut (its end kept as 0xF7).
class MIDIByteAssembler {
 public:
  static constexpr size_t kMaxMessage = 512;

  // Feeds one packet; returns the bytes of a finished message (valid until
  // the next call), or an empty span while a system exclusive message is
  // still open or the packet carries nothing MIDI 1.0 can say.
  std::span<const uint8_t> feed(const MIDIPacket& packet);
  void reset() {
    count_ = 0;
    open_ = false;
  }

 private:
  void put(uint8_t byte);

  uint8_t bytes_[kMaxMessage]{};
  size_t count_ = 0;
  bool open_ = false;
};

}  // namespace midiWords
}  // namespace tavrin
