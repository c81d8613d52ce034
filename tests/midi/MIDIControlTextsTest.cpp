#include <gtest/gtest.h>

#include "TavrinCore/midi/MIDIControlEvent.h"
#include "TavrinCore/midi/MIDIControlSource.h"
#include "TavrinCore/midi/MIDISourceTraffic.h"
#include "TavrinCore/midi/MacMIDIPrefs.h"

namespace tavrin {

using K = MIDIControlEvent::Kind;

TEST(MIDIControlEvent, ParsesNoteControllerAndProgramWords) {
  struct Case {
    const char* name;
    uint32_t word;
    std::optional<MIDIControlEvent> expected;
  };
  const Case cases[] = {
      {"note on", 0x20913C64, MIDIControlEvent{K::noteOn, 2, 60, 100, 9, "Pad", 5}},
      {"note on velocity 0", 0x20903C00, MIDIControlEvent{K::noteOff, 1, 60, 0, 9, "Pad", 5}},
      {"note off keeps velocity", 0x208F3C40,
       MIDIControlEvent{K::noteOff, 16, 60, 64, 9, "Pad", 5}},
      {"control change", 0x20B0407F, MIDIControlEvent{K::controlChange, 1, 64, 127, 9, "Pad", 5}},
      {"program change", 0x20C50500, MIDIControlEvent{K::programChange, 6, 5, 0, 9, "Pad", 5}},
      {"program change ignores a stray byte", 0x20C5057F,
       MIDIControlEvent{K::programChange, 6, 5, 0, 9, "Pad", 5}},
      {"poly pressure", 0x20A03C10, std::nullopt},
      {"channel pressure", 0x20D01000, std::nullopt},
      {"pitch bend", 0x20E00040, std::nullopt},
      {"clock", 0x10F80000, std::nullopt},
      {"MIDI 2.0 word", 0x40903C00, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MIDIControlEvent::parse(c.word, 9, "Pad", 5), c.expected);
  }
}

TEST(MIDIControlEvent, DisplayTexts) {
  struct Case {
    MIDIControlEvent event;
    const char* text;
  };
  const Case cases[] = {
      {{K::noteOn, 2, 60, 100, 0, "", 0}, "Note C3 (60) 100 \u00B7 ch 2"},
      {{K::noteOff, 1, 0, 0, 0, "", 0}, "Note off C-2 (0) \u00B7 ch 1"},
      {{K::controlChange, 16, 64, 127, 0, "Foot Pad", 0}, "CC 64 127 \u00B7 ch 16 \u00B7 Foot Pad"},
      {{K::programChange, 1, 5, 0, -7, "", 0}, "PC 6 \u00B7 ch 1 \u00B7 port -7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.event.display(), c.text);
}

TEST(MIDISourceTraffic, MessageNamesAndBusiest) {
  struct Case {
    uint16_t key;
    const char* text;
  };
  const Case cases[] = {
      {0x903C, "Note 60 \u00B7 ch 1"},
      {0x8F3C, "Note off 60 \u00B7 ch 16"},
      {0xA13C, "Pressure 60 \u00B7 ch 2"},
      {0xB040, "CC 64 \u00B7 ch 1"},
      {0xC005, "PC 6 \u00B7 ch 1"},
      {0xD300, "Pressure \u00B7 ch 4"},
      {0xE000, "Pitch bend \u00B7 ch 1"},
      {0xF100, "MTC"},
      {0xF200, "Song position"},
      {0xF800, "Clock"},
      {0xFA00, "Start"},
      {0xFB00, "Continue"},
      {0xFC00, "Stop"},
      {0xFE00, "Active sensing"},
      {0xF300, "System F3"},
      {0x0000, "System 00"},
  };
  for (const auto& c : cases) EXPECT_EQ(MIDISourceTraffic::messageName(c.key), c.text);

  EXPECT_EQ(MIDISourceTraffic::key(0x20B0C07F), 0xB040);  // top bit of the data byte cleared
  EXPECT_EQ(MIDISourceTraffic::summary(3, 10, {{0xF800, 4}, {0xB040, 4}, {0x903C, 2}}),
            (MIDISourceTraffic{3, 10, "CC 64 \u00B7 ch 1", 4}));
  EXPECT_EQ(MIDISourceTraffic::summary(3, 2, {}), (MIDISourceTraffic{3, 2, std::nullopt, 0}));
}

TEST(MacMIDIPrefs, ChoicesByIdThenNameAndTheirStoredForm) {
  MacMIDIPrefs prefs;
  prefs.set({11, "Pad"}, false);
  prefs.set({0, "Keys"}, true);
  prefs.set({0, ""}, true);  // matches nothing, removes nothing
  EXPECT_EQ(prefs.controlFrom.size(), 3u);

  struct Case {
    const char* name;
    MIDISourceName source;
    std::optional<bool> choice;
  };
  const Case cases[] = {
      {"by id", {11, "Renamed"}, false},
      {"same name, new id (plugged in again)", {12, "Pad"}, false},
      {"by name for id 0", {0, "Keys"}, true},
      {"a stored id 0 never matches by id", {0, "Other"}, std::nullopt},
      {"nothing known", {0, ""}, std::nullopt},
      {"name match is exact", {55, "keys"}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(prefs.choice(c.source), c.choice);
  }
  EXPECT_TRUE(prefs.listens({99, "New"}, false));
  EXPECT_FALSE(prefs.listens({99, "New"}, true));

  // Setting again replaces every older choice under the id or the name.
  prefs.set({12, "Pad"}, true);
  EXPECT_EQ(prefs.controlFrom.size(), 3u);
  EXPECT_EQ(prefs.controlFrom.back(), (MacMIDIPrefs::Choice{{12, "Pad"}, true}));

  EXPECT_EQ(MacMIDIPrefs::fromData(prefs.data()), prefs);
  MacMIDIPrefs slash;
  slash.set({3, "In/Out 1"}, true);
  EXPECT_EQ(slash.data(), R"({"controlFrom":[{"on":true,"source":{"id":3,"name":"In\/Out 1"}}]})");
  EXPECT_EQ(MacMIDIPrefs::fromData(slash.data()), slash);
  EXPECT_EQ(MacMIDIPrefs().data(), R"({"controlFrom":[]})");
  for (const char* damaged : {"", "{", "[]", R"({"controlFrom":[{"source":{"id":1},"on":true}]})",
                              R"({"controlFrom":[{"source":{"id":1,"name":"A"}}]})"}) {
    SCOPED_TRACE(damaged);
    EXPECT_TRUE(MacMIDIPrefs::fromData(std::string(damaged)).controlFrom.empty());
  }
  EXPECT_TRUE(MacMIDIPrefs::fromData(std::nullopt).controlFrom.empty());
}

TEST(MIDIControlSource, WhyTexts) {
  using R = MIDIControlSource::Reason;
  EXPECT_EQ(MIDIControlSource({{1, "A"}, true, std::nullopt, std::nullopt}).why(), std::nullopt);
  EXPECT_EQ(MIDIControlSource({{1, "A"}, false, std::nullopt, R::appsOwn}).why(), "the app's own");
  EXPECT_EQ(MIDIControlSource({{1, "A"}, false, std::nullopt, R::off}).why(),
            "off in Settings \u203A MIDI");
  EXPECT_EQ(MIDIControlSource({{1, "A"}, false, "Sends", R::sharesOutput}).why(),
            "shares a device with Sends");
  EXPECT_EQ(MIDIControlSource({{1, "A"}, false, std::nullopt, R::sharesOutput}).why(),
            "shares a device with the show's MIDI out");
}

}  // namespace tavrin
