#include "TavrinCore/midi/MappingLayer.h"

#include <gtest/gtest.h>

namespace tavrin {

namespace {

using M = MIDITrigger::Message;
using F = MIDITrigger::Fire;
using A = MappingLayer::KeyAnswer::Kind;

const MIDITrigger T1{M::note(1)};
const MIDITrigger T2{M::note(2)};
const MIDITrigger T3{M::note(3)};

// The layer's MIDI entries as "command:note" words, in order.
std::string midiList(const MappingLayer& layer) {
  std::string out;
  for (const auto& m : layer.midi) {
    if (!out.empty()) out += ' ';
    out += m.command + ":" + std::to_string(*m.trigger.message.number);
  }
  return out;
}

MappingLayer read(const std::string& text) {
  json::Value v = json::parse(text);
  return MappingLayer::decode(json::Reader(v));
}

}  // namespace

TEST(MappingLayer, KeyEntries) {
  MappingLayer layer;
  layer.setKey(std::nullopt, "a");
  EXPECT_FALSE(layer.isEmpty());
  EXPECT_EQ(layer.keyAssignment("a").kind, A::noKey);
  EXPECT_EQ(layer.keyAssignment("b").kind, A::unspecified);
  EXPECT_EQ(layer.encode().dump(), R"({"keys":[{"command":"a"}]})");

  KeyBinding k("k", KeyBinding::command);
  layer.setKey(k, "a");
  layer.setKey(k, "b");
  EXPECT_EQ(layer.keyAssignment("a"), (MappingLayer::KeyAnswer{A::key, k}));
  EXPECT_EQ(layer.keyAssignment("b"), (MappingLayer::KeyAnswer{A::key, k}));

  MappingLayer twice = read(R"({"keys":[{"command":"a","key":{"key":"x","modifiers":0}},
                                      {"command":"a","key":{"key":"y","modifiers":0}}]})");
  EXPECT_EQ(twice.keyAssignment("a").key->key.character, "x");
  twice.setKey(KeyBinding("z"), "a");
  EXPECT_EQ(twice.keys[0].key->key.character, "z");
  EXPECT_EQ(twice.keys[1].key->key.character, "y");
  twice.clearKey("a");
  EXPECT_TRUE(twice.isEmpty());
}

TEST(MappingLayer, MIDIOperations) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, MIDITrigger>> start;
    std::function<void(MappingLayer&)> edit;
    const char* after;
  };
  const MIDITrigger press7{M::controlChange(7)};
  const MIDITrigger value7{M::controlChange(7), std::nullopt, std::nullopt, F::value};
  const Case cases[] = {
      {"assign takes from others",
       {},
       [](MappingLayer& l) {
         l.assign(T1, "A");
         l.assign(T1, "B");
       },
       "B:1"},
      {"assign again moves to end",
       {{"A", T1}, {"A", T2}},
       [](MappingLayer& l) { l.assign(T1, "A"); },
       "A:2 A:1"},
      {"overlapping triggers stay",
       {{"B", press7}},
       [&](MappingLayer& l) { l.assign(value7, "A"); },
       "B:7 A:7"},
      {"remove from the wrong command",
       {{"B", T1}},
       [](MappingLayer& l) { l.remove(T1, "A"); },
       "B:1"},
      {"remove exactly",
       {{"A", T1}, {"B", T1}, {"A", T2}},
       [](MappingLayer& l) { l.remove(T1, "A"); },
       "B:1 A:2"},
      {"replace in place",
       {{"A", T1}, {"A", T3}, {"B", T2}},
       [](MappingLayer& l) { l.replace(T1, T2, "A"); },
       "A:2 A:3"},
      {"replace with itself",
       {{"A", T1}, {"B", T1}},
       [](MappingLayer& l) { l.replace(T1, T1, "A"); },
       "A:1"},
      {"replace missing appends",
       {{"B", T2}, {"C", T3}},
       [](MappingLayer& l) { l.replace(T1, T2, "A"); },
       "C:3 A:2"},
      {"replace when holding both",
       {{"A", T1}, {"A", T2}},
       [](MappingLayer& l) { l.replace(T1, T2, "A"); },
       "A:2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MappingLayer layer;
    for (const auto& [command, trigger] : c.start) layer.midi.push_back({command, trigger, {}, {}});
    c.edit(layer);
    EXPECT_EQ(midiList(layer), c.after);
  }
  MappingLayer layer;
  layer.assign(T1, "A");
  layer.assign(T3, "B");
  layer.assign(T2, "A");
  EXPECT_EQ(layer.triggers("A"), (std::vector<MIDITrigger>{T1, T2}));
  EXPECT_TRUE(layer.triggers("C").empty());
}

TEST(MappingLayer, StoredFormRoundTrips) {
  EXPECT_EQ(MappingLayer{}.encode().dump(), "{}");
  EXPECT_TRUE(read("{}").isEmpty());
  EXPECT_TRUE(read(R"({"keys":null,"midi":null})").isEmpty());

  MappingLayer layer;
  layer.setKey(KeyBinding("s", KeyBinding::command | KeyBinding::shift), "song.save");
  layer.setKey(std::nullopt, "transport.stop");
  layer.assign({M::controlChange(64), 1, MIDISourceName{12, "Pedal"}, F::eachChange},
               "transport.toggle-play");
  layer.assign({M::programChange(std::nullopt)}, "setlist.go-to");
  json::Value v = layer.encode();
  MappingLayer back = MappingLayer::decode(json::Reader(v));
  EXPECT_EQ(back, layer);
  EXPECT_EQ(hashValue(back), hashValue(layer));
  EXPECT_TRUE(back.unreadableEntries().empty());
}

// A show written by another build with one entry this build cannot read
// still opens: the entry is kept, written back as it was, and takes no part.
TEST(MappingLayer, UnreadableEntriesAreKeptAndLeftOut) {
  const std::string text = R"({"keys":[{"command":"a","key":{"key":"Home","modifiers":0}},
    {"command":"b","key":{"key":"b","modifiers":2}},"junk"],
    "midi":[{"command":"c","trigger":{"channel":1}},{"command":"d","trigger":{"note":60}}]})";
  MappingLayer layer = read(text);
  ASSERT_EQ(layer.keys.size(), 3u);
  EXPECT_EQ(layer.keyAssignment("a").kind, A::unspecified);
  EXPECT_EQ(layer.keyAssignment("b").kind, A::key);
  EXPECT_TRUE(layer.triggers("c").empty());
  EXPECT_EQ(layer.triggers("d").size(), 1u);
  auto bad = layer.unreadableEntries();
  ASSERT_EQ(bad.size(), 3u);
  EXPECT_EQ(bad[0].rfind("a: not a key: Home", 0), 0u) << bad[0];
  EXPECT_EQ(bad[2].rfind("c: a MIDI trigger needs note, cc or pc", 0), 0u) << bad[2];
  EXPECT_EQ(layer.encode(), json::parse(text));

  // An edit of the command takes the place of the unread entry.
  layer.setKey(KeyBinding("q"), "a");
  EXPECT_EQ(layer.keyAssignment("a").key, KeyBinding("q"));
  layer.clearKey("a");
  EXPECT_EQ(layer.keys.size(), 2u);

  json::Value v = json::parse(text);
  EXPECT_THROW(MappingLayer::decodeStrict(json::Reader(v)), Error);
}

}  // namespace tavrin
