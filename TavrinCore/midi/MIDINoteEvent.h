#pragma once

#include <cstdint>
#include <optional>

namespace tavrin {

// One note event of the MIDI note input: what the keyboard sound and chord
// entry hear of a player's keyboard.
struct MIDINoteEvent {
  enum class Kind { on, off, allOff, pedal };

  Kind kind = Kind::on;
  int note = 0;
  int velocity = 0;  // for `pedal`, the sustain controller's value 0 … 127
  int channel = 1;   // 1 … 16
  int64_t hostNs = 0;

  // From one MIDI 1.0 channel-voice word of a universal MIDI packet (message
  // type 2: status in bits 16-23, first data byte in bits 8-15, second in
  // bits 0-7). Note-on with velocity above 0 is `on`; note-on with velocity 0
  // and note-off are `off` with velocity 0; controllers 120 and 123 are
  // `allOff`; controller 64 is `pedal`. Anything else gives no event.
  static std::optional<MIDINoteEvent> parse(uint32_t word, int64_t hostNs);

  bool operator==(const MIDINoteEvent&) const = default;
};

}  // namespace tavrin
