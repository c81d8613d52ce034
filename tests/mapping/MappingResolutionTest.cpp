#include "TavrinCore/mapping/MappingResolution.h"

#include <gtest/gtest.h>

namespace tavrin {

namespace {

using S = MappingResolution::Source;
using M = MIDITrigger::Message;
using F = MIDITrigger::Fire;
using EK = MIDIControlEvent::Kind;

Command command(const char* id, std::optional<KeyBinding> key = std::nullopt,
                std::optional<ArgumentKind> argument = std::nullopt) {
  Command c;
  c.id = id;
  c.title = id;
  c.defaultKey = key;
  c.key = key;
  c.argument = argument;
  return c;
}

const KeyBinding kCmdQ("q", KeyBinding::command);
const KeyBinding kCmdK("k", KeyBinding::command);
const KeyBinding kSpace(KeyBinding::Key::named_(KeyBinding::Key::Named::space), 0);

CommandTable table() {
  return CommandTable({command("transport.toggle-play", kSpace), command("song.a", kCmdK),
                       command("song.b"), command("app.quit", kCmdQ),
                       command("setlist.select", std::nullopt, ArgumentKind::int_),
                       command("transport.tempo-fader", std::nullopt, ArgumentKind::double_),
                       command("song.with-argument", std::nullopt, ArgumentKind::string)});
}

MIDIControlEvent cc(int number, int value, int channel = 1) {
  return {EK::controlChange, channel, number, value, 0, {}, 0};
}

}  // namespace

TEST(MappingResolution, KeyPrecedenceAndClashes) {
  struct Case {
    const char* name;
    std::function<void(MappingLayer& mac, MappingLayer& show)> layers;
    const char* command;
    MappingResolution::KeyState state;
  };
  const Case cases[] = {
      {"defaults",
       [](MappingLayer&, MappingLayer&) {},
       "song.a",
       {kCmdK, S::defaults, std::nullopt}},
      {"mac takes a default key from another command",
       [](MappingLayer& mac, MappingLayer&) { mac.setKey(kCmdK, "song.b"); },
       "song.a",
       {kCmdK, S::defaults, CommandID("song.b")}},
      {"mac holder",
       [](MappingLayer& mac, MappingLayer&) { mac.setKey(kCmdK, "song.b"); },
       "song.b",
       {kCmdK, S::mac, std::nullopt}},
      {"same source: earlier in the table holds",
       [](MappingLayer& mac, MappingLayer&) {
         mac.setKey(KeyBinding("x"), "song.b");
         mac.setKey(KeyBinding("x"), "song.a");
       },
       "song.b",
       {KeyBinding("x"), S::mac, CommandID("song.a")}},
      {"show's no key removes mac and default",
       [](MappingLayer& mac, MappingLayer& show) {
         mac.setKey(KeyBinding("z"), "song.a");
         show.setKey(std::nullopt, "song.a");
       },
       "song.a",
       {std::nullopt, S::show, std::nullopt}},
      {"reserved keeps its key",
       [](MappingLayer&, MappingLayer& show) { show.setKey(kCmdQ, "song.b"); },
       "song.b",
       {kCmdQ, S::show, CommandID("app.quit")}},
      {"reserved ignores layers",
       [](MappingLayer& mac, MappingLayer&) { mac.setKey(kCmdK, "app.quit"); },
       "app.quit",
       {kCmdQ, S::defaults, std::nullopt}},
      {"argument commands ignore layers",
       [](MappingLayer& mac, MappingLayer&) { mac.setKey(kCmdK, "song.with-argument"); },
       "song.with-argument",
       {std::nullopt, S::defaults, std::nullopt}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MappingLayer mac, show;
    c.layers(mac, show);
    MappingResolution r(table(), mac, show);
    EXPECT_EQ(r.keyState(c.command), c.state);
    EXPECT_EQ(r.key(c.command), c.state.inForce());
    EXPECT_EQ(r.table()[CommandID(c.command)]->key, c.state.inForce());
    if (c.state.inForce()) {
      EXPECT_EQ(r.command(*c.state.inForce()), CommandID(c.command));
    }
  }
  MappingLayer mac;
  mac.setKey(kCmdQ, "song.a");
  mac.setKey(kCmdQ, "song.b");
  MappingResolution r(table(), mac, {});
  auto conflicts = r.keyConflicts();
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(conflicts[0].winner, CommandID("app.quit"));
  EXPECT_EQ(conflicts[0].losers, (std::vector<CommandID>{"song.a", "song.b"}));
  EXPECT_EQ(r.keyState("missing"), std::nullopt);
}

TEST(MappingResolution, MIDIDropRules) {
  struct Case {
    const char* name;
    const char* command;
    MIDITrigger trigger;
    bool kept;
  };
  const MIDITrigger anyProgram{M::programChange(std::nullopt)};
  const MIDITrigger fader{M::controlChange(7), std::nullopt, std::nullopt, F::value};
  const Case cases[] = {
      {"numbered with program 5", "setlist.select", M::programChange(5), false},
      {"numbered with any program", "setlist.select", anyProgram, true},
      {"any program on a plain command", "transport.toggle-play", anyProgram, false},
      {"fader on a plain command", "transport.toggle-play", fader, false},
      {"press on a plain command", "transport.toggle-play", M::controlChange(7), true},
      {"fader command in value mode", "transport.tempo-fader", fader, true},
      {"fader command in press mode", "transport.tempo-fader", M::controlChange(7), false},
      {"unknown command", "no.such", M::controlChange(7), false},
      {"reserved takes no MIDI", "app.quit", M::controlChange(7), false},
      {"argument command", "song.with-argument", M::controlChange(7), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MappingLayer mac;
    mac.assign(c.trigger, c.command);
    MappingResolution r(table(), mac, {});
    EXPECT_EQ(r.hasMIDI(), c.kept);
    EXPECT_EQ(r.mac(), mac);  // a dropped assignment stays in its layer
  }
}

TEST(MappingResolution, ClashShadowAndInvocations) {
  MappingLayer mac, show;
  mac.assign({M::controlChange(20)}, "song.a");
  show.assign({M::controlChange(20), 1}, "song.b");
  MappingResolution r(table(), mac, show);
  ASSERT_EQ(r.midi().size(), 2u);
  EXPECT_EQ(r.midi()[0], (MappingResolution::MIDIBinding{
                             "song.b", {M::controlChange(20), 1}, S::show, std::nullopt, false}));
  EXPECT_EQ(r.midi()[1], (MappingResolution::MIDIBinding{
                             "song.a", {M::controlChange(20)}, S::mac, CommandID("song.b"), true}));
  EXPECT_EQ(r.invocations(cc(20, 127, 1), std::nullopt),
            (std::vector<CommandInvocation>{{"song.b"}}));
  EXPECT_EQ(r.invocations(cc(20, 127, 2), std::nullopt),
            (std::vector<CommandInvocation>{{"song.a"}}));
  // The show's control released: nothing fires, and the computer's binding stays hidden.
  EXPECT_TRUE(r.invocations(cc(20, 0, 1), 127).empty());

  MappingLayer both;
  both.assign({M::note(60)}, "song.a");
  both.assign({M::note(60), 1}, "song.b");
  both.assign({M::controlChange(64)}, "transport.toggle-play");
  both.assign({M::controlChange(64), 1}, "transport.toggle-play");
  both.assign({M::controlChange(7), std::nullopt, std::nullopt, F::value}, "transport.tempo-fader");
  both.assign({M::programChange(std::nullopt)}, "setlist.select");
  MappingResolution s(table(), {}, both);
  EXPECT_EQ(s.midi()[0].clash, CommandID("song.b"));
  EXPECT_EQ(s.midi()[1].clash, CommandID("song.a"));
  EXPECT_FALSE(s.midi()[0].shadowed || s.midi()[1].shadowed);
  struct Case {
    const char* name;
    MIDIControlEvent event;
    std::optional<int> previous;
    std::vector<CommandInvocation> runs;
  };
  const Case cases[] = {
      {"overlapping show bindings both run",
       {EK::noteOn, 1, 60, 90, 0, {}, 0},
       std::nullopt,
       {{"song.a"}, {"song.b"}}},
      {"one command twice runs once", cc(64, 127), std::nullopt, {{"transport.toggle-play"}}},
      {"second 127 runs nothing", cc(64, 127), 127, {}},
      {"0 runs nothing", cc(64, 0), 127, {}},
      {"127 after 0 runs again", cc(64, 127), 0, {{"transport.toggle-play"}}},
      {"fader 127 is 1.0",
       cc(7, 127),
       std::nullopt,
       {{"transport.tempo-fader", CommandArgument::ofDouble(1.0)}}},
      {"fader 0 is 0.0",
       cc(7, 0),
       std::nullopt,
       {{"transport.tempo-fader", CommandArgument::ofDouble(0.0)}}},
      {"program is the argument",
       {EK::programChange, 1, 7, 0, 0, {}, 0},
       std::nullopt,
       {{"setlist.select", CommandArgument::ofInt(7)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(s.invocations(c.event, c.previous), c.runs);
  }

  MappingResolution empty(CommandTable(std::vector<Command>{}), mac, show);
  EXPECT_FALSE(empty.hasMIDI());
  EXPECT_TRUE(empty.keyConflicts().empty());
  EXPECT_EQ(empty.key("song.a"), std::nullopt);
  EXPECT_TRUE(empty.invocations(cc(20, 127), std::nullopt).empty());
}

}  // namespace tavrin

namespace tavrin {

TEST(MappingResolution, CheatSheetListsKeysAndMIDIByGroup) {
  auto placed = [](const char* id, const char* title, MenuID menu, int64_t order,
                   std::optional<KeyBinding> key,
                   std::optional<std::string> submenu = std::nullopt) {
    Command c;
    c.id = id;
    c.title = title;
    c.defaultKey = key;
    c.key = key;
    c.menu = MenuPlacement{menu, 0, order, std::move(submenu), 0, 0};
    return c;
  };
  const KeyBinding save("s", KeyBinding::command);
  const KeyBinding space(KeyBinding::Key::named_(KeyBinding::Key::Named::space), 0);
  Command retired =
      placed("old.thing", "Old", MenuID::transport, 9, KeyBinding("o", KeyBinding::command));
  retired.category = CommandCategory::retired;
  const CommandTable table({
      placed("transport.toggle-play", "Play", MenuID::transport, 1, space),
      placed("transport.count-two", "Two Bars", MenuID::transport, 2, std::nullopt, "Count-In"),
      placed("transport.loop-off", "Loop Off", MenuID::transport, 3, std::nullopt, "Loop"),
      placed("transport.unbound", "Nothing", MenuID::transport, 4, std::nullopt),
      placed("file.save", "Save", MenuID::file, 1, save),
      retired,
  });
  MappingLayer mac;
  const MIDITrigger pad(MIDITrigger::Message::note(36), 10);
  const MIDITrigger button(MIDITrigger::Message::controlChange(20), std::nullopt);
  mac.assign(pad, "transport.count-two");
  mac.assign(button, "transport.count-two");
  mac.assign(MIDITrigger(MIDITrigger::Message::controlChange(21), std::nullopt),
             "transport.loop-off");
  mac.setKey(std::nullopt, "transport.loop-off");
  const MappingResolution r(table, mac, {});
  const std::string expected = "FILE\n" + save.display() + "\tSave\n\nTRANSPORT\n" +
                               space.display() + "\tPlay\n\tCount-In \u25B8 Two Bars\t" +
                               pad.display() + ", " + button.display() + "\n\tLoop Off\tCC 21";
  EXPECT_EQ(r.cheatSheet(), expected);
  EXPECT_EQ(MappingResolution(CommandTable(std::vector<Command>{}), mac, {}).cheatSheet(), "");
}

}  // namespace tavrin
