#include "TavrinCore/platform/midi/MIDIWords.h"

#include <algorithm>

namespace tavrin::midiWords {

uint32_t word(uint8_t status, uint8_t data1, uint8_t data2, int count) {
  const uint32_t type = (status >= 0x80 && status <= 0xEF) ? 2u : 1u;
  uint32_t w = (type << 28) | (static_cast<uint32_t>(status) << 16);
  if (count >= 2) w |= static_cast<uint32_t>(data1 & 0x7F) << 8;
  if (count >= 3) w |= static_cast<uint32_t>(data2 & 0x7F);
  return w;
}

int messageLength(uint8_t status) {
  if (status < 0x80) return 0;
  if (status < 0xF0) {
    const uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
  }
  switch (status) {
    case 0xF0:
      return 0;
    case 0xF1:
    case 0xF3:
      return 2;
    case 0xF2:
      return 3;
    default:
      return 1;  // tune request, end of exclusive, real time
  }
}

size_t packetsFromMessage(std::span<const uint8_t> message, int64_t hostNs,
                          std::span<MIDIPacket> out) {
  if (message.empty()) return 0;
  const uint8_t status = message[0];
  if (status != 0xF0) {
    const int length = messageLength(status);
    if (length == 0 || static_cast<int>(message.size()) < length || out.empty()) return 0;
    for (int i = 1; i < length; ++i)
      if (message[static_cast<size_t>(i)] >= 0x80) return 0;
    const uint8_t d1 = length >= 2 ? message[1] : 0;
    const uint8_t d2 = length >= 3 ? message[2] : 0;
    out[0] = MIDIPacket{hostNs, 1, {word(status, d1, d2, length), 0}};
    return 1;
  }
  // System exclusive: the data bytes between 0xF0 and 0xF7 (a missing 0xF7
  // ends the message at the last byte given).
  size_t end = message.size();
  if (message.back() == 0xF7) --end;
  const std::span<const uint8_t> data = message.subspan(1, end - 1);
  const size_t needed = data.empty() ? 1 : (data.size() + 5) / 6;
  if (needed > out.size()) return 0;
  for (size_t p = 0; p < needed; ++p) {
    const size_t first = p * 6;
    const size_t n = std::min<size_t>(6, data.size() - std::min(first, data.size()));
    uint32_t status7 = 0;  // whole message in one packet
    if (needed > 1) status7 = p == 0 ? 1u : (p + 1 == needed ? 3u : 2u);
    uint8_t b[6]{};
    for (size_t i = 0; i < n; ++i) b[i] = data[first + i] & 0x7F;
    const uint32_t w0 = (3u << 28) | (status7 << 20) | (static_cast<uint32_t>(n) << 16) |
                        (static_cast<uint32_t>(b[0]) << 8) | b[1];
    const uint32_t w1 = (static_cast<uint32_t>(b[2]) << 24) | (static_cast<uint32_t>(b[3]) << 16) |
                        (static_cast<uint32_t>(b[4]) << 8) | b[5];
    out[p] = MIDIPacket{hostNs, 2, {w0, w1}};
  }
  return needed;
}

void MIDIByteAssembler::put(uint8_t byte) {
  // Keep the last place for the closing 0xF7.
  if (count_ < kMaxMessage - 1) bytes_[count_++] = byte;
}

std::span<const uint8_t> MIDIByteAssembler::feed(const MIDIPacket& packet) {
  const uint32_t w = packet.words[0];
  const uint32_t type = messageType(w);
  if (type == 1 || type == 2) {
    const auto status = static_cast<uint8_t>(w >> 16);
    const int length = messageLength(status);
    if (length == 0) return {};
    // A channel or system message inside an open exclusive message ends it
    // unfinished; the exclusive part is dropped as a receiver would.
    open_ = false;
    bytes_[0] = status;
    bytes_[1] = static_cast<uint8_t>((w >> 8) & 0x7F);
    bytes_[2] = static_cast<uint8_t>(w & 0x7F);
    return {bytes_, static_cast<size_t>(length)};
  }
  if (type != 3 || packet.wordCount < 2) return {};
  const uint32_t status7 = (w >> 20) & 0xF;
  const uint32_t n = std::min<uint32_t>((w >> 16) & 0xF, 6);
  if (status7 == 0 || status7 == 1) {
    count_ = 0;
    open_ = true;
    put(0xF0);
  } else if (!open_) {
    return {};  // a continuation without its start
  }
  const uint32_t w1 = packet.words[1];
  const uint8_t data[6] = {static_cast<uint8_t>(w >> 8),   static_cast<uint8_t>(w),
                           static_cast<uint8_t>(w1 >> 24), static_cast<uint8_t>(w1 >> 16),
                           static_cast<uint8_t>(w1 >> 8),  static_cast<uint8_t>(w1)};
  for (uint32_t i = 0; i < n; ++i) put(data[i] & 0x7F);
  if (status7 == 0 || status7 == 3) {
    open_ = false;
    bytes_[count_++] = 0xF7;
    return {bytes_, count_};
  }
  return {};
}

}  // namespace tavrin::midiWords
