#include "TavrinCore/midi/MIDITrigger.h"

#include <gtest/gtest.h>

namespace tavrin {

namespace {

using M = MIDITrigger::Message;
using F = MIDITrigger::Fire;
using EK = MIDIControlEvent::Kind;

MIDIControlEvent cc(int number, int value, int channel = 1, int32_t id = 0, std::string name = {}) {
  return {EK::controlChange, channel, number, value, id, std::move(name), 0};
}
MIDIControlEvent note(EK kind, int number, int value, int channel = 1) {
  return {kind, channel, number, value, 0, {}, 0};
}
MIDIControlEvent program(int number, int channel = 1, int32_t id = 0, std::string name = {}) {
  return {EK::programChange, channel, number, 0, id, std::move(name), 0};
}

MIDITrigger readTrigger(const std::string& text) {
  json::Value v = json::parse(text);
  return MIDITrigger::decode(json::Reader(v));
}

}  // namespace

TEST(MIDITrigger, ControllerFireModesOverASequence) {
  const int values[] = {0, 127, 127, 0, 100};
  struct Case {
    F fire;
    std::vector<bool> fired;
  };
  const Case cases[] = {
      {F::press, {false, true, false, false, true}},
      {F::eachChange, {true, true, false, true, true}},
      {F::value, {true, true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fire));
    MIDITrigger t{M::controlChange(7), std::nullopt, std::nullopt, c.fire};
    std::optional<int> previous;
    std::vector<bool> fired;
    for (int v : values) {
      fired.push_back(t.fires(cc(7, v), previous));
      EXPECT_TRUE(t.answers(cc(7, v)));
      previous = v;
    }
    EXPECT_EQ(fired, c.fired);
    EXPECT_FALSE(t.fires(cc(8, 127), std::nullopt));
  }
}

TEST(MIDITrigger, NotesProgramsChannelsAndPorts) {
  struct Case {
    const char* name;
    MIDITrigger trigger;
    MIDIControlEvent event;
    bool answers;
    bool fires;
  };
  const MIDISourceName idAndName{1234, "X"};
  const Case cases[] = {
      {"note on fires", {M::note(60)}, note(EK::noteOn, 60, 90), true, true},
      {"note off answers only", {M::note(60)}, note(EK::noteOff, 60, 0), true, false},
      {"other note", {M::note(60)}, note(EK::noteOn, 61, 90), false, false},
      {"channel limits", {M::note(60), 2}, note(EK::noteOn, 60, 90, 1), false, false},
      {"channel matches", {M::note(60), 2}, note(EK::noteOn, 60, 90, 2), true, true},
      {"any program", {M::programChange(std::nullopt)}, program(9), true, true},
      {"program 5 only", {M::programChange(5)}, program(9), false, false},
      {"cc is not a note", {M::note(60)}, cc(60, 127), false, false},
      {"id 0 and empty name matches no port",
       {M::programChange(1), std::nullopt, MIDISourceName{0, ""}},
       program(1, 1, 0, ""),
       false,
       false},
      {"id 0 with a name matches by name",
       {M::programChange(1), std::nullopt, MIDISourceName{0, "Pads"}},
       program(1, 1, 77, "Pads"),
       true,
       true},
      {"identifier wins over name",
       {M::programChange(1), std::nullopt, idAndName},
       program(1, 1, 1234, "Other"),
       true,
       true},
      {"other id falls back to name",
       {M::programChange(1), std::nullopt, idAndName},
       program(1, 1, 99, "X"),
       true,
       true},
      {"other id and other name",
       {M::programChange(1), std::nullopt, idAndName},
       program(1, 1, 99, "Y"),
       false,
       false},
      {"out of range channel never matches",
       {M::controlChange(7), 17},
       cc(7, 127, 16),
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.trigger.answers(c.event), c.answers);
    EXPECT_EQ(c.trigger.fires(c.event, std::nullopt), c.fires);
  }
}

TEST(MIDITrigger, Learning) {
  struct Case {
    const char* name;
    MIDIControlEvent event;
    std::optional<int> previous;
    bool anyProgram;
    std::optional<MIDITrigger> learned;
  };
  const Case cases[] = {
      {"cc below 64", cc(7, 63, 3), std::nullopt, false, std::nullopt},
      {"cc rising from 10", cc(7, 64, 3, 5, "Pedal"), 10, false,
       MIDITrigger{M::controlChange(7), 3, MIDISourceName{5, "Pedal"}}},
      {"cc held above 64", cc(7, 64, 3), 70, false, std::nullopt},
      {"program with any", program(4, 2), std::nullopt, true,
       MIDITrigger{M::programChange(std::nullopt), 2}},
      {"program by number", program(4, 2, 0, "Named"), std::nullopt, false,
       MIDITrigger{M::programChange(4), 2, MIDISourceName{0, "Named"}}},
      {"note on", note(EK::noteOn, 36, 1, 10), std::nullopt, false, MIDITrigger{M::note(36), 10}},
      {"note off", note(EK::noteOff, 36, 0, 10), std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MIDITrigger::learned(c.event, c.previous, c.anyProgram), c.learned);
  }
  EXPECT_EQ(MIDITrigger::learned(program(4), std::nullopt, true)->display(), "PC any \u00B7 ch 1");
  EXPECT_EQ(MIDITrigger::learnedFader(cc(1, 30, 4)),
            (MIDITrigger(M::controlChange(1), 4, std::nullopt, F::value)));
  EXPECT_EQ(MIDITrigger::learnedFader(program(1)), std::nullopt);

  EXPECT_TRUE(MIDITrigger::isLearnableMove(20, 12, std::nullopt));
  EXPECT_FALSE(MIDITrigger::isLearnableMove(19, 12, std::nullopt));
  EXPECT_FALSE(MIDITrigger::isLearnableMove(40, 12, 40));
  EXPECT_TRUE(MIDITrigger::isLearnableMove(4, 12, 5));
}

TEST(MIDITrigger, Overlaps) {
  struct Case {
    const char* name;
    MIDITrigger a, b;
    bool overlaps;
  };
  const Case cases[] = {
      {"any program and program 5",
       {M::programChange(std::nullopt)},
       {M::programChange(5), 3},
       true},
      {"programs differ", {M::programChange(4)}, {M::programChange(5)}, false},
      {"notes on two channels", {M::note(60), 1}, {M::note(60), 2}, false},
      {"note with no channel", {M::note(60), 1}, {M::note(60)}, true},
      {"fire modes are not compared",
       {M::controlChange(7)},
       {M::controlChange(7), std::nullopt, std::nullopt, F::value},
       true},
      {"note and cc", {M::note(60)}, {M::controlChange(60)}, false},
      {"ports by name",
       {M::note(1), std::nullopt, MIDISourceName{1, "A"}},
       {M::note(1), std::nullopt, MIDISourceName{2, "A"}},
       true},
      {"ports differ",
       {M::note(1), std::nullopt, MIDISourceName{1, "A"}},
       {M::note(1), std::nullopt, MIDISourceName{2, "B"}},
       false},
      {"two unknown ids",
       {M::note(1), std::nullopt, MIDISourceName{0, "A"}},
       {M::note(1), std::nullopt, MIDISourceName{0, "B"}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a.overlaps(c.b), c.overlaps);
    EXPECT_EQ(c.b.overlaps(c.a), c.overlaps);
  }
}

TEST(MIDITrigger, DisplayAndNoteNames) {
  struct Case {
    MIDITrigger trigger;
    const char* display;
  };
  const Case cases[] = {
      {{M::programChange(0), 10, MIDISourceName{7, "Pads"}}, "PC 1 \u00B7 ch 10 \u00B7 Pads"},
      {{M::controlChange(64), std::nullopt, std::nullopt, F::eachChange}, "CC 64 \u00B7 latching"},
      {{M::controlChange(64), std::nullopt, std::nullopt, F::value}, "CC 64"},
      {{M::note(60), std::nullopt, MIDISourceName{5, ""}}, "Note C3 \u00B7 port 5"},
      {{M::note(-1)}, "Note B-2"},
      {{M::programChange(std::nullopt)}, "PC any"},
      {{M::note(1000)}, "Note E81"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.trigger.display(), c.display);
  const std::pair<int, const char*> names[] = {{60, "C3"}, {0, "C-2"}, {61, "C#3"}, {127, "G8"}};
  for (auto [n, name] : names) EXPECT_EQ(MIDITrigger::noteName(n), name);
}

TEST(MIDITrigger, StoredForm) {
  struct Case {
    const char* json;
    std::optional<MIDITrigger> trigger;
  };
  const Case cases[] = {
      {R"({"pc":"any"})", MIDITrigger{M::programChange(std::nullopt)}},
      {R"({"pc":"seven"})", MIDITrigger{M::programChange(std::nullopt)}},
      {R"({"pc":null,"cc":null,"note":null})", std::nullopt},
      {R"({"pc":3,"fire":"wobble"})", MIDITrigger{M::programChange(3)}},
      {R"({"cc":7,"fire":5})", MIDITrigger{M::controlChange(7)}},
      {R"({"cc":7,"fire":"value","channel":16})",
       MIDITrigger{M::controlChange(7), 16, std::nullopt, F::value}},
      {R"({"note":60,"cc":7})", MIDITrigger{M::note(60)}},
      {R"({"note":300,"channel":0})", MIDITrigger{M::note(300), 0}},
      {R"({"channel":1})", std::nullopt},
      {R"({"note":"60"})", std::nullopt},
      {R"({"note":60,"source":{"id":3}})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    if (c.trigger) {
      EXPECT_EQ(readTrigger(c.json), *c.trigger);
    } else {
      EXPECT_THROW(readTrigger(c.json), Error);
    }
  }
  try {
    readTrigger(R"({"channel":1})");
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "a MIDI trigger needs note, cc or pc");
  }
  EXPECT_EQ(MIDITrigger{M::note(60)}.encode().dump(), R"({"note":60})");
  MIDITrigger full{M::controlChange(7), 2, MIDISourceName{-5, "a/b"}, F::eachChange};
  EXPECT_EQ(full.encode().dump(),
            R"({"cc":7,"channel":2,"fire":"eachChange","source":{"id":-5,"name":"a/b"}})");
  json::Value v = full.encode();
  EXPECT_EQ(MIDITrigger::decode(json::Reader(v)), full);
  EXPECT_EQ(MIDITrigger{M::programChange(std::nullopt)}.encode().dump(), R"({"pc":"any"})");
}

}  // namespace tavrin
