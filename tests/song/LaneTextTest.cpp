#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "TavrinCore/song/LaneText.h"

namespace tavrin {

namespace {

using A = MarkerAction;

// A map whose first bar is numbered 1 and whose bar index 4 (bar 5) turns to 6/8.
const TempoMap& mixedMap() {
  static const TempoMap map({TempoEvent{}}, {MeterEvent{0, {4, 4}}, MeterEvent{4, {6, 8}}});
  return map;
}

std::optional<LaneText::ParseError> errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const LaneText::ParseError& e) {
    return e;
  }
  return std::nullopt;
}

SongPart part(const char* name, int64_t start, int64_t end) {
  return {Uuid::random(), name, start, end, std::nullopt, std::nullopt};
}

std::vector<SongPart> songParts() {
  return {part("Intro", 0, 3840), part("Verse 1", 3840, 7680), part("Chorus", 7680, 11520),
          part("Chorus 2", 11520, 15360), part("off now", 15360, 19200)};
}

}  // namespace

TEST(LaneText, Positions) {
  const TempoMap plain;
  struct Case {
    const char* text;
    std::optional<int64_t> tick;
  };
  const Case cases[] = {
      {"1", 0},
      {"5", 4 * 3840},
      {"5.3", 4 * 3840 + 2 * 960},
      {"5.3.480", 4 * 3840 + 2 * 960 + 480},
      {"+5", 4 * 3840},
      {"5.9", 4 * 3840 + 8 * 960},  // runs on into the next bar
      {"5.1.2000", 4 * 3840 + 2000},
      {"0", 0},  // before the first bar: the first bar
      {"-3", 0},
      {"-99999999999999999", 0},
      {"5..2", std::nullopt},
      {"5.0", std::nullopt},
      {"5.1.-1", std::nullopt},
      {"a.1", std::nullopt},
      {"5.1.1.1", std::nullopt},
      {"", std::nullopt},
      {"5.", std::nullopt},
      {"5-9", std::nullopt},
      {"++5", std::nullopt},
      {"+-5", std::nullopt},
      {"9999999999999999", std::nullopt},  // too far to be a tick
      {"99999999999999999999", std::nullopt},
      {"1.1.9223372036854775807", 9223372036854775807},
      {"2.1.9223372036854775807", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LaneText::tick(c.text, plain), c.tick) << c.text;

  // A map that starts at bar 0 and changes meter.
  const TempoMap shifted({TempoEvent{}}, {MeterEvent{0, {4, 4}}, MeterEvent{2, {6, 8}}}, 0);
  EXPECT_EQ(LaneText::tick("0", shifted), 0);
  EXPECT_EQ(LaneText::tick("-1", shifted), 0);
  EXPECT_EQ(LaneText::tick("3", shifted), 2 * 3840 + 2880);
  EXPECT_EQ(LaneText::tick("3.2", shifted), 2 * 3840 + 2880 + 480);
}

TEST(LaneText, PositionsWriteAndReadBack) {
  const TempoMap plain;
  struct Case {
    int64_t tick;
    const char* text;
  };
  const Case cases[] = {
      {0, "1"}, {-50, "1"}, {3840, "2"}, {3840 + 960, "2.2"}, {3840 + 965, "2.2.5"}, {7, "1.1.7"},
  };
  for (const auto& c : cases) EXPECT_EQ(LaneText::position(c.tick, plain), c.text) << c.tick;
  for (int64_t t : {int64_t(0), int64_t(1), int64_t(959), int64_t(15360), int64_t(15360 + 479),
                    int64_t(15360 + 2880 * 3 + 1234), int64_t(1) << 40})
    for (const TempoMap* map : {&plain, &mixedMap()})
      EXPECT_EQ(LaneText::tick(LaneText::position(t, *map), *map), t) << t;
}

TEST(LaneText, LineReader) {
  const TempoMap map;
  const auto lines = LaneText::lines(
      "# head\n\n  // note\n  5 - 9   Verse \r\n off  5.3  stop\r\nOFF 2 x\u20287 -9.3 y\n"
      "\t6 \u2013 8 z\r3 - x\n\u3000 4 -x y",
      map);
  const std::vector<LaneText::Line> expected = {
      {4, 4 * 3840, 8 * 3840, "Verse", false},     {5, 4 * 3840 + 1920, std::nullopt, "stop", true},
      {6, 3840, std::nullopt, "x", true},          {7, 6 * 3840, 8 * 3840 + 1920, "y", false},
      {8, 5 * 3840, 7 * 3840, "z", false},         {9, 2 * 3840, std::nullopt, "- x", false},
      {10, 3 * 3840, std::nullopt, "-x y", false},
  };
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
}

TEST(LaneText, LineReaderErrors) {
  const TempoMap map;
  struct Case {
    const char* text;
    int64_t line;
    const char* message;
  };
  const Case cases[] = {
      {"5-9 text", 1, "expected a position like 5, 5.3 or 5.3.480 at the start of '5-9 text'"},
      {"# c\r\n\r\n  x y  ", 3, "expected a position like 5, 5.3 or 5.3.480 at the start of 'x y'"},
      {"off", 1, "expected a position like 5, 5.3 or 5.3.480 at the start of 'off'"},
      {"off  ", 1, "expected a position like 5, 5.3 or 5.3.480 at the start of 'off'"},
      {"1\n9 - 5 text", 2, "the end lies before the start"},
      {"1\r\n\r\n9 -5.2", 3, "the end lies before the start"},
  };
  for (const auto& c : cases) {
    const auto e = errorOf([&] { LaneText::lines(c.text, map); });
    ASSERT_TRUE(e) << c.text;
    EXPECT_EQ(*e, (LaneText::ParseError{c.line, c.message})) << c.text;
  }
  EXPECT_EQ((LaneText::ParseError{3, "the end lies before the start"}).errorDescription(),
            "Line 3: the end lies before the start");
  // An end equal to the start is fine.
  EXPECT_EQ(LaneText::lines("5 - 5 x", map).at(0).end, 4 * 3840);
}

TEST(LaneText, ReadingRegions) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<int64_t> laneEnd;
    std::vector<std::tuple<int64_t, int64_t, std::string>> regions;
  };
  const int64_t bar = 3840;
  const Case cases[] = {
      {"empty", "", std::nullopt, {}},
      {"only comments", "  \n# a\n// b\n", std::nullopt, {}},
      {"ends follow the next start",
       "1 C\n3 F\n4 - 4.3 G",
       std::nullopt,
       {{0, 2 * bar, "C"}, {2 * bar, 3 * bar, "F"}, {3 * bar, 3 * bar + 1920, "G"}}},
      {"last line: lane end", "1 C", 10 * bar, {{0, 10 * bar, "C"}}},
      {"last line: lane end not after it", "2 C", bar, {{bar, 2 * bar, "C"}}},
      {"last line in 6/8", "6 C", std::nullopt, {{4 * bar + 2880, 4 * bar + 2 * 2880, "C"}}},
      {"same start: zero length first",
       "2 a\n2 b",
       std::nullopt,
       {{bar, bar, "a"}, {bar, 2 * bar, "b"}}},
      {"out of order, sorted stable",
       "3 c\n1 a\n3 d",
       std::nullopt,
       {{0, 2 * bar, "a"}, {2 * bar, 0 + 2 * bar, "c"}, {2 * bar, 3 * bar, "d"}}},
      {"off word dropped", "off 2 la la", std::nullopt, {{bar, 2 * bar, "la la"}}},
  };
  for (const auto& c : cases) {
    const auto regions = LaneText::parseRegions(c.text, mixedMap(), c.laneEnd, {});
    ASSERT_EQ(regions.size(), c.regions.size()) << c.name;
    for (size_t i = 0; i < regions.size(); ++i) {
      EXPECT_EQ(regions[i].startTick, std::get<0>(c.regions[i])) << c.name << i;
      EXPECT_EQ(regions[i].endTick, std::get<1>(c.regions[i])) << c.name << i;
      EXPECT_EQ(regions[i].text, std::get<2>(c.regions[i])) << c.name << i;
    }
  }
  // "3 c\n1 a": a region whose next line starts before it is zero length.
}

TEST(LaneText, RegionsKeepIdsAndColours) {
  const TempoMap map;
  const TextRegion kept{Uuid::random(), 0, 3840, "C", LookColour::amber};
  const TextRegion twin{Uuid::random(), 0, 960, "C", std::nullopt};
  const TextRegion moved{Uuid::random(), 3840, 7680, "F", std::nullopt};
  const auto read =
      LaneText::parseRegions("1 C\n1 C\n1 C\n3 F", map, std::nullopt, {kept, twin, moved});
  ASSERT_EQ(read.size(), 4u);
  EXPECT_EQ(read[0].id, kept.id);
  EXPECT_EQ(read[0].colour, kept.colour);
  EXPECT_EQ(read[1].id, twin.id);
  EXPECT_NE(read[2].id, kept.id);
  EXPECT_NE(read[2].id, twin.id);
  EXPECT_NE(read[3].id, moved.id);  // moved to bar 3: a new region
  EXPECT_FALSE(read[3].colour);
}

TEST(LaneText, WritingRegions) {
  const TempoMap map;
  const auto r = [](int64_t s, int64_t e, const char* t) {
    return TextRegion{Uuid::random(), s, e, t, std::nullopt};
  };
  struct Case {
    std::vector<TextRegion> regions;
    const char* text;
  };
  const Case cases[] = {
      {{}, ""},
      {{r(0, 3840, "C"), r(3840, 7680, "F")}, "1           C\n2 - 3       F"},
      {{r(0, 1920, "C"), r(3840, 7680, "")}, "1 - 1.3     C\n2 - 3"},
      {{r(400 * 3840 + 2 * 960 + 240, 404 * 3840, "x")}, "401.3.240 - 405  x"},
      // The first word would read as an end: the end is written before it.
      {{r(0, 3840, "-2 the second"), r(3840, 7680, "b")},
       "1 - 2       -2 the second\n2 - 3       b"},
      {{r(0, 3840, "- 2 x"), r(3840, 7680, "b")}, "1 - 2       - 2 x\n2 - 3       b"},
      {{r(0, 3840, "\u2013 2 x"), r(3840, 7680, "b")}, "1 - 2       \u2013 2 x\n2 - 3       b"},
      {{r(0, 3840, "- x"), r(3840, 7680, "b")}, "1           - x\n2 - 3       b"},
  };
  for (const auto& c : cases) {
    const std::string text = LaneText::format(c.regions, map);
    EXPECT_EQ(text, c.text);
    const auto back = LaneText::parseRegions(text, map, std::nullopt, c.regions);
    ASSERT_EQ(back.size(), c.regions.size()) << c.text;
    for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], c.regions[i]) << c.text << i;
  }
}

TEST(LaneText, Parts) {
  const TempoMap map;
  const auto chorus =
      SongPart{Uuid::random(),           "Chorus", 12 * 3840, 20 * 3840, PartEnd{PartEnd::Stop{}},
               std::string("Big chorus")};
  EXPECT_EQ(LaneText::format({chorus}, map), "13 - 21     Chorus");

  std::vector<SongPart> parts = songParts();
  parts.push_back(chorus);
  const std::string text = LaneText::format(parts, map);
  const auto back = LaneText::parseParts(text, map, std::nullopt, parts);
  ASSERT_EQ(back.size(), parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    EXPECT_EQ(back[i].id, parts[i].id) << i;
    EXPECT_EQ(back[i].name, parts[i].name);
    EXPECT_EQ(back[i].startTick, parts[i].startTick);
    EXPECT_EQ(back[i].endTick, parts[i].endTick);
  }
  // The text has no form for a part's end and spoken name: the part whose id
  // is reused keeps them.
  EXPECT_EQ(back.back(), chorus);

  // Ids go by name, once each, in tick order.
  const auto renamed = LaneText::parseParts("1 Chorus\n5 Chorus\n9 Outro", map, 40 * 3840, parts);
  ASSERT_EQ(renamed.size(), 3u);
  EXPECT_EQ(renamed[0].id, parts[2].id);
  EXPECT_EQ(renamed[1].id, chorus.id);
  EXPECT_EQ(renamed[1].spoken, chorus.spoken);
  EXPECT_EQ(renamed[2].endTick, 40 * 3840);
  EXPECT_FALSE(renamed[2].atEnd);

  const auto e = errorOf([&] { LaneText::parseParts("# parts\n\n1 Intro\n// x\n5", map, {}, {}); });
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, (LaneText::ParseError{5, "a part needs a name"}));
  const auto sorted = errorOf([&] { LaneText::parseParts("9 Outro\n5\n1", map, {}, {}); });
  ASSERT_TRUE(sorted);
  EXPECT_EQ(sorted->line, 3);  // the first nameless part in tick order
}

TEST(LaneText, ReadingActions) {
  const auto parts = songParts();
  const Uuid& verse = parts[1].id;
  const Uuid& chorus = parts[2].id;
  MIDIMessage pc{MIDIMessage::Kind::programChange, 16, 127, 0, std::string("Desk Out 2")};
  MIDIMessage cc{MIDIMessage::Kind::controlChange, 10, 7, 100, std::nullopt};
  MIDIMessage note{MIDIMessage::Kind::noteOn, 1, 60, 100, std::nullopt};
  MIDIMessage off{MIDIMessage::Kind::noteOff, 1, 60, 0, std::string("Desk")};
  struct Case {
    const char* text;
    MarkerAction action;
  };
  const Case cases[] = {
      {"stop", {A::Stop{}}},
      {"STOP", {A::Stop{}}},
      {"stop goto bar 17", {A::StopGoToBar{17, 1}}},
      {"Stop jump bar 9.3", {A::StopGoToBar{9, 3}}},
      {"stop go to bar 5", {A::StopGoToBar{5, 1}}},
      {"stop bar 5", {A::StopGoToBar{5, 1}}},
      {"go bar 5", {A::GoToBar{5, 1}}},
      {"goto bar 33", {A::GoToBar{33, 1}}},
      {"goto bar 5 please", {A::GoToBar{5, 1}}},
      {"jump bar 12.3", {A::GoToBar{12, 3}}},
      {"bar 9.", {A::GoToBar{9, 1}}},
      {"bar -2", {A::GoToBar{-2, 1}}},
      {"go to part Chorus", {A::GoToPart{chorus}}},
      {"goto part verse  1", {A::GoToPart{verse}}},
      {"part VERSE 1", {A::GoToPart{verse}}},
      {"go song 4", {A::GoToSong{3}}},
      {"song 2 now", {A::GoToSong{1}}},
      {"next song", {A::NextSong{}}},
      {"next whatever", {A::NextSong{}}},
      {"vamp off", {A::VampOff{}}},
      {"Vamp OFF", {A::VampOff{}}},
      {"vamp off now", {A::Vamp{parts[4].id, std::nullopt}}},
      {"vamp Chorus", {A::Vamp{chorus, std::nullopt}}},
      {"vamp Chorus x4", {A::Vamp{chorus, 4}}},
      {"vamp Chorus X1", {A::Vamp{chorus, 1}}},
      {"vamp Chorus \u00d7999", {A::Vamp{chorus, 999}}},
      {"vamp Chorus x\u221e", {A::Vamp{chorus, std::nullopt}}},
      {"vamp Chorus xINF", {A::Vamp{chorus, std::nullopt}}},
      {"vamp Chorus 2", {A::Vamp{parts[3].id, std::nullopt}}},
      {"repeat bar 9 - 12 x2", {A::RepeatBars{9, 12, 2}}},
      {"repeat bars 5-8", {A::RepeatBars{5, 8, 2}}},
      {"repeat bar 5 - 8", {A::RepeatBars{5, 8, 2}}},
      {"repeat 1 -4 x3", {A::RepeatBars{1, 4, 3}}},
      {"repeat bar 5 - 5 x3", {A::RepeatBars{5, 5, 3}}},
      {"repeat bar 5 - 6 x1", {A::RepeatBars{5, 6, 1}}},
      {"midi pc 16 127 on Desk Out 2", {A::Midi{pc}}},
      {"midi cc 10 7 100", {A::Midi{cc}}},
      {"MIDI Control 10 7 100", {A::Midi{cc}}},
      {"midi note 1 60 100", {A::Midi{note}}},
      {"midi noteon 1 60 100", {A::Midi{note}}},
      {"midi noteoff 1 60 ON Desk", {A::Midi{off}}},
      {"osc desk:8000 /cue/go 3 1.5 on", {A::Osc{"desk", 8000, "/cue/go", "3 1.5 on"}}},
      {"osc 10.0.0.2:9000 /a", {A::Osc{"10.0.0.2", 9000, "/a", ""}}},
      {"display chart", {A::Display{"", DisplayKind::chart}}},
      {"display Anna Lee lyrics", {A::Display{"Anna Lee", DisplayKind::lyrics}}},
      {"show band usual", {A::Display{"", std::nullopt}}},
      {"show all usual", {A::Display{"", std::nullopt}}},
      {"display Anna chords&lyrics", {A::Display{"Anna", DisplayKind::chordsLyrics}}},
      {"display Bo PROMPTER", {A::Display{"Bo", DisplayKind::lyrics}}},
      {"display Bo readout", {A::Display{"Bo", DisplayKind::giant}}},
      {"display Bo part", {A::Display{"Bo", DisplayKind::score}}},
      {"display lyrics", {A::Display{"", DisplayKind::lyrics}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LaneText::parseMarkerAction(c.text, parts), c.action) << c.text;
  EXPECT_EQ(LaneText::parseMarkerAction(" \u00a0 stop\t", parts), (A{A::Stop{}}));
}

TEST(LaneText, ActionErrors) {
  const auto parts = songParts();
  const std::string gotoWhat = "goto what? bar N, part NAME or song N";
  const std::string stopForm =
      "stop, or stop goto bar N (stop here and locate to bar N, or N.B for a beat)";
  const std::string repeatForm =
      "repeat bar A - B xN (bars A through B \u2014 whole bars \u2014, N plays in total)";
  const std::string hostPort = "expected HOST:PORT, e.g. 192.168.1.20:8000";
  const std::string display =
      "display PLAYER chart|lyrics|chords+lyrics|score|giant|usual (PLAYER: a player's name, or "
      "all)";
  const std::string midiForm =
      "midi pc CH PROGRAM \u00b7 midi cc CH NUMBER VALUE \u00b7 midi note CH NOTE VELOCITY \u00b7 "
      "midi noteoff CH NOTE \u2014 each may end with: on PORT NAME";
  const std::string port = "after the numbers: on PORT NAME (the MIDI output this one goes to)";
  struct Case {
    const char* text;
    std::string message;
  };
  const Case cases[] = {
      {"",
       "expected an action (stop, stop goto bar N, goto bar N, goto part NAME, goto song N, "
       "next song, vamp NAME [xN], vamp off, repeat bar A - B xN, midi \u2026, osc \u2026)"},
      {"Dance now",
       "unknown action 'Dance' (stop, stop goto bar N, goto bar N, goto part NAME, "
       "goto song N, next song, vamp NAME [xN], vamp off, repeat bar A - B xN, midi "
       "\u2026, osc \u2026, display PLAYER DISPLAY)"},
      {"stop now", stopForm},
      {"stop go bar 5", stopForm},
      {"stop goto bar", stopForm},
      {"stop goto bar 5 now", stopForm},
      {"stop bar 5.0", stopForm},
      {"goto to bar 5", gotoWhat},
      {"goto", gotoWhat},
      {"go to", gotoWhat},
      {"goto bar", "expected a bar number (N or N.B)"},
      {"bar 9.0", "expected a bar number (N or N.B)"},
      {"bar 9.1.2", "expected a bar number (N or N.B)"},
      {"goto song 0", "expected a song number (1-based)"},
      {"song x", "expected a song number (1-based)"},
      {"goto part", "expected a part name"},
      {"goto part Bridge", "no part named 'Bridge'"},
      {"goto part verse  2", "no part named 'verse 2'"},
      {"vamp x4", "expected a part name"},
      {"vamp Chorus x0", "a count is x2, x3, \u2026 (plays in total) or x\u221e"},
      {"vamp Chorus x1000", "a count is x2, x3, \u2026 (plays in total) or x\u221e"},
      {"repeat bar 5 - 8 x\u221e",
       "a repeat plays a number of times (x2, x3, \u2026; x1 = no repeat) \u2014 \u221e is a "
       "vamp's"},
      {"repeat bar 5 - 8 x0", "a count is x2, x3, \u2026 (plays in total; x1 = no repeat)"},
      {"repeat", repeatForm},
      {"repeat bar 5", repeatForm},
      {"repeat bar 5 - 8 - 9", repeatForm},
      {"repeat bar 8 - 5", "the range ends before it starts"},
      {"midi", midiForm},
      {"midi sysex 1", midiForm},
      {"midi pc 0 5", "expected a channel (1\u201316)"},
      {"midi note 1 60", "expected a velocity (0\u2013127)"},
      {"midi cc 1 128 0", "expected a controller number (0\u2013127)"},
      {"midi cc 10 7 100 on", port},
      {"midi cc 10 7 100 to Desk", port},
      {"osc host:9000", "osc HOST:PORT /address [arguments\u2026]"},
      {"osc host:0 /a", hostPort},
      {"osc host:65536 /a", hostPort},
      {"osc :9000 /a", hostPort},
      {"osc host /a", hostPort},
      {"osc ::1:9000 /a", hostPort},
      {"osc host:9000 a", "an OSC address starts with '/'"},
      {"display", display},
      {"display Anna remote", display},
      {"show Anna", display},
  };
  for (const auto& c : cases) {
    const auto e = errorOf([&] { LaneText::parseMarkerAction(c.text, parts); });
    ASSERT_TRUE(e) << c.text;
    EXPECT_EQ(*e, (LaneText::ParseError{1, c.message})) << c.text;
  }
  const auto inLane = errorOf([&] {
    LaneText::parseMarkers("1 stop\n\n\n#\n\n\n7 vamp Chorus x0", TempoMap(), parts, {});
  });
  ASSERT_TRUE(inLane);
  EXPECT_EQ(inLane->line, 7);
}

TEST(LaneText, WritingActions) {
  const auto parts = songParts();
  const Uuid& chorus = parts[2].id;
  MIDIMessage pc{MIDIMessage::Kind::programChange, 1, 12, 0, std::string("")};
  struct Case {
    MarkerAction action;
    const char* text;
    const char* label;
  };
  const Case cases[] = {
      {{A::Stop{}}, "stop", "stop"},
      {{A::GoToBar{5, 1}}, "goto bar 5", "goto bar 5"},
      {{A::GoToBar{5, 3}}, "goto bar 5.3", "goto bar 5.3"},
      {{A::GoToPart{chorus}}, "goto part Chorus", "goto part Chorus"},
      {{A::GoToPart{Uuid::random()}}, "goto part ?", "goto part ?"},
      {{A::GoToSong{0}}, "goto song 1", "goto song 1"},
      {{A::GoToSong{std::numeric_limits<int64_t>::max()}},
       "goto song 9223372036854775808",
       "goto song 9223372036854775808"},
      {{A::NextSong{}}, "next song", "next song"},
      {{A::StopGoToBar{9, 2}}, "stop goto bar 9.2", "stop goto bar 9.2"},
      {{A::Vamp{chorus, std::nullopt}}, "vamp Chorus", "vamp Chorus"},
      {{A::Vamp{chorus, 4}}, "vamp Chorus x4", "vamp Chorus x4"},
      {{A::RepeatBars{9, 12, 2}}, "repeat bar 9 - 12 x2", "repeat bar 9 - 12 x2"},
      {{A::VampOff{}}, "vamp off", "vamp off"},
      {{A::Midi{pc}}, "midi pc 1 12", nullptr},
      {{A::Osc{"desk", 8000, "/cue/go", "3 x"}},
       "osc desk:8000 /cue/go 3 x",
       "OSC /cue/go 3 x \u2192 desk:8000"},
      {{A::Osc{"desk", 8000, "/go", ""}}, "osc desk:8000 /go", "OSC /go \u2192 desk:8000"},
      {{A::Display{"", std::nullopt}}, "display all usual", "display all usual"},
      {{A::Display{"Anna Lee", DisplayKind::chordsLyrics}},
       "display Anna Lee chords+lyrics",
       "display Anna Lee chords+lyrics"},
      {{A::Display{"Anna", DisplayKind::remote}}, "display Anna remote", "display Anna remote"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LaneText::format(c.action, parts), c.text);
    if (c.label) {
      EXPECT_EQ(LaneText::label(c.action, parts), c.label);
    }
  }
  const A midi{A::Midi{pc}};
  EXPECT_EQ(LaneText::label(midi, parts), "MIDI " + pc.label());
}

TEST(LaneText, MarkersOfEveryKindRoundTripWithTheirIds) {
  const TempoMap& map = mixedMap();
  const auto parts = songParts();
  const std::vector<MarkerAction> actions = {
      {A::Stop{}},
      {A::GoToBar{5, 3}},
      {A::GoToPart{parts[1].id}},
      {A::GoToSong{3}},
      {A::NextSong{}},
      {A::StopGoToBar{2, 1}},
      {A::Vamp{parts[2].id, std::nullopt}},
      {A::Vamp{parts[3].id, 4}},
      {A::RepeatBars{5, 8, 3}},
      {A::VampOff{}},
      {A::Midi{{MIDIMessage::Kind::noteOn, 1, 60, 100, std::nullopt}}},
      {A::Midi{{MIDIMessage::Kind::noteOff, 2, 61, 0, std::string("Desk Out")}}},
      {A::Midi{{MIDIMessage::Kind::controlChange, 16, 7, 127, std::nullopt}}},
      {A::Midi{{MIDIMessage::Kind::programChange, 3, 0, 0, std::nullopt}}},
      {A::Osc{"192.168.1.20", 8000, "/cue/go", "1 2.5 true x"}},
      {A::Display{"", DisplayKind::lyrics}},
      {A::Display{"Anna Lee", std::nullopt}},
  };
  std::vector<ActionMarker> markers;
  for (size_t i = 0; i < actions.size(); ++i)
    markers.push_back({Uuid::random(), int64_t(i) * 1000, i % 3 ? "" : "Cue " + std::to_string(i),
                       actions[i], i % 4 != 1});
  const std::string text = LaneText::format(markers, map, parts);
  EXPECT_EQ(LaneText::parseMarkers(text, map, parts, markers), markers) << text;

  // Ids follow tick and action; a changed action is a new marker.
  const auto edited =
      LaneText::parseMarkers("1 stop // Outro\noff 1.2 next\n1 stop //", map, parts, {markers[0]});
  ASSERT_EQ(edited.size(), 3u);
  EXPECT_EQ(edited[0].id, markers[0].id);
  EXPECT_EQ(edited[0].name, "Outro");
  EXPECT_NE(edited[1].id, markers[0].id);
  EXPECT_EQ(edited[1].name, "");
  EXPECT_EQ(edited[2].tick, 960);
  EXPECT_FALSE(edited[2].isEnabled);
}

TEST(LaneText, WritingMarkers) {
  const TempoMap map;
  const std::vector<ActionMarker> markers = {
      {Uuid::random(), 4 * 3840 + 1920, "", {A::Stop{}}, false},
      {Uuid::random(), 4 * 3840, "Outro", {A::Stop{}}, true},
  };
  EXPECT_EQ(LaneText::format(markers, map, {}), "off 5.3     stop\n5           stop // Outro");
  const auto read = LaneText::parseMarkers("  off   5.3   stop  ", map, {}, {});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_FALSE(read[0].isEnabled);
  EXPECT_EQ(read[0].tick, 4 * 3840 + 1920);
  EXPECT_TRUE(LaneText::parseMarkers("", map, {}, {}).empty());
  EXPECT_EQ(LaneText::format(std::vector<ActionMarker>{}, map, {}), "");
}

TEST(LaneText, OscArguments) {
  const auto values =
      LaneText::oscArguments("1 -2 3.5 1e3 true T false F True x  3000000000 0x10 inf");
  const std::vector<OSCValue> expected = {
      OSCValue(int32_t(1)), OSCValue(int32_t(-2)), OSCValue(3.5f),          OSCValue(1000.0f),
      OSCValue(true),       OSCValue(true),        OSCValue(false),         OSCValue(false),
      OSCValue("True"),     OSCValue("x"),         OSCValue(3000000000.0f), OSCValue("0x10"),
      OSCValue("inf")};
  EXPECT_EQ(values, expected);
  EXPECT_TRUE(LaneText::oscArguments("").empty());
}

}  // namespace tavrin

namespace tavrin {

namespace {
ScoreDocument printed(std::vector<const char*> numbers) {
  ScoreDocument doc;
  for (const char* n : numbers) doc.measures.push_back({n, 3840});
  return doc;
}
}  // namespace

TEST(LaneText, WritingAlignment) {
  const TempoMap map;
  const auto doc = printed({"1", "2", "2", "3"});
  const ScoreLane lane(Uuid::random(), "Bass", "bass.xml", {}, 960,
                       {{0, 3840}, {2, 7680}, {1, 5760}, {3, 9600}, {7, 0}}, std::nullopt);
  EXPECT_EQ(LaneText::format(lane, map, &doc),
            "start 1.2\nmeasure 1 at 2\nmeasure 2 at 2.3\nmeasure #2 at 3\nmeasure 3 at 3.3\n"
            "measure #7 at 1");
  EXPECT_EQ(LaneText::format(lane, map, nullptr),
            "start 1.2\nmeasure #0 at 2\nmeasure #1 at 2.3\nmeasure #2 at 3\nmeasure #3 at 3.3\n"
            "measure #7 at 1");
  const ScoreLane bare(Uuid::random(), "", "", {}, 0, {}, std::nullopt);
  EXPECT_EQ(LaneText::format(bare, map, &doc), "start 1");

  // What is written reads back.
  const auto back = LaneText::parseAlignment(LaneText::format(lane, map, &doc), map,
                                             printed({"1", "2", "2", "3", "4", "5", "6", "7"}));
  EXPECT_EQ(back.startTick, 960);
  EXPECT_EQ(back.anchors, lane.anchors);
}

TEST(LaneText, ReadingAlignment) {
  const TempoMap map;
  const auto doc = printed({"1", "2", "2", "3", "12", "A"});
  struct Case {
    const char* text;
    LaneText::Alignment alignment;
  };
  const Case cases[] = {
      {"", {0, {}}},
      {"# only\n// comments\n\n", {0, {}}},
      {"START 1.2\r\n  Measure 12 AT 17.3  ", {960, {{4, 16 * 3840 + 1920}}}},
      {"measure 2 at 9", {0, {{1, 8 * 3840}}}},
      {"measure #0 at 5\nmeasure A at 1", {0, {{0, 4 * 3840}, {5, 0}}}},
      {"start 2\nstart 3", {2 * 3840, {}}},
      {"measure 3 at 5\nmeasure 1 at 1\nmeasure #3 at 2", {0, {{0, 0}, {3, 4 * 3840}, {3, 3840}}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LaneText::parseAlignment(c.text, map, doc), c.alignment) << c.text;

  const std::string shape = "expected 'start POSITION' or 'measure NUMBER at POSITION'";
  struct Bad {
    const char* text;
    int64_t line;
    std::string message;
  };
  const Bad bad[] = {
      {"measure 12 at", 1, shape},
      {"measure 12 at 17 now", 1, shape},
      {"start", 1, shape},
      {"begin 1", 1, shape},
      {"measure 12 on 5", 1, shape},
      {"start 1\r\n\r\nstart x", 3, "expected a position after 'start'"},
      {"measure 12 at x", 1, "expected a position after 'at'"},
      {"measure 99 at x", 1, "expected a position after 'at'"},
      {"measure 99 at 5", 1, "no measure numbered '99' in the file"},
      {"measure a at 5", 1, "no measure numbered 'a' in the file"},
      {"measure #-1 at 5", 1, "no measure numbered '#-1' in the file"},
      {"measure #6 at 5", 1, "no measure numbered '#6' in the file"},
      {"measure # at 5", 1, "no measure numbered '#' in the file"},
  };
  for (const auto& b : bad) {
    const auto e = errorOf([&] { LaneText::parseAlignment(b.text, map, doc); });
    ASSERT_TRUE(e) << b.text;
    EXPECT_EQ(*e, (LaneText::ParseError{b.line, b.message})) << b.text;
  }
}

}  // namespace tavrin
