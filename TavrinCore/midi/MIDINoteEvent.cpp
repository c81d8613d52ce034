#include "TavrinCore/midi/MIDINoteEvent.h"

namespace tavrin {

std::optional<MIDINoteEvent> MIDINoteEvent::parse(uint32_t word, int64_t hostNs) {
  if ((word >> 28) != 0x2) return std::nullopt;
  const int status = static_cast<int>((word >> 16) & 0xFF);
  const int data1 = static_cast<int>((word >> 8) & 0x7F);
  const int data2 = static_cast<int>(word & 0x7F);
  const int channel = (status & 0x0F) + 1;
  switch (status & 0xF0) {
    case 0x90:
      if (data2 > 0) return MIDINoteEvent{Kind::on, data1, data2, channel, hostNs};
      return MIDINoteEvent{Kind::off, data1, 0, channel, hostNs};
    case 0x80:
      return MIDINoteEvent{Kind::off, data1, 0, channel, hostNs};
    case 0xB0:
      if (data1 == 120 || data1 == 123) return MIDINoteEvent{Kind::allOff, 0, 0, channel, hostNs};
      if (data1 == 64) return MIDINoteEvent{Kind::pedal, 0, data2, channel, hostNs};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace tavrin
