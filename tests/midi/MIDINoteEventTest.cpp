#include "TavrinCore/midi/MIDINoteEvent.h"

#include <gtest/gtest.h>

namespace tavrin {

TEST(MIDINoteEvent, ParsesChannelVoiceWords) {
  using K = MIDINoteEvent::Kind;
  struct Case {
    const char* name;
    uint32_t word;
    std::optional<MIDINoteEvent> expected;
  };
  const Case cases[] = {
      {"note on", 0x20923C64, MIDINoteEvent{K::on, 60, 100, 3, 42}},
      {"note on velocity 0 is off", 0x20903C00, MIDINoteEvent{K::off, 60, 0, 1, 42}},
      {"note off drops velocity", 0x208F3C40, MIDINoteEvent{K::off, 60, 0, 16, 42}},
      {"all notes off", 0x20B07B00, MIDINoteEvent{K::allOff, 0, 0, 1, 42}},
      {"all sound off", 0x20B17800, MIDINoteEvent{K::allOff, 0, 0, 2, 42}},
      {"sustain", 0x20B0407F, MIDINoteEvent{K::pedal, 0, 127, 1, 42}},
      {"other controller", 0x20B00140, std::nullopt},
      {"pitch bend", 0x20E00040, std::nullopt},
      {"not a MIDI 1.0 channel-voice word", 0x40903C64, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MIDINoteEvent::parse(c.word, 42), c.expected);
  }
}

}  // namespace tavrin
