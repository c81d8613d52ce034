#include <gtest/gtest.h>

#include "SongTestSupport.h"
#include "TavrinCore/song/ActionMarker.h"

namespace tavrin {

using test::decodeText;
using test::errorOf;
using test::keysOf;

namespace {
constexpr const char* kPart = "0A0B0C0D-0000-4000-8000-00000000000D";
using A = MarkerAction;
}  // namespace

TEST(MarkerAction, ReadsEveryCaseAndWritesItBack) {
  const Uuid part = *Uuid::parse(kPart);
  struct Case {
    const char* json;
    MarkerAction expected;
  };
  const Case cases[] = {
      {R"({"stop":true})", {A::Stop{}}},
      {R"({"stop":null,"note":1})", {A::Stop{}}},
      {R"({"nextSong":{}})", {A::NextSong{}}},
      {R"({"vampOff":[]})", {A::VampOff{}}},
      {R"({"goToBar":{"bar":17}})", {A::GoToBar{17, 1}}},
      {R"({"stopGoToBar":{"bar":3,"beat":3}})", {A::StopGoToBar{3, 3}}},
      {R"({"goToPart":{"part":"0a0b0c0d-0000-4000-8000-00000000000d"}})", {A::GoToPart{part}}},
      {R"({"goToSong":{"index":2}})", {A::GoToSong{2}}},
      {R"({"vamp":{"part":"0A0B0C0D-0000-4000-8000-00000000000D"}})",
       {A::Vamp{part, std::nullopt}}},
      {R"({"vamp":{"part":"0A0B0C0D-0000-4000-8000-00000000000D","count":4}})", {A::Vamp{part, 4}}},
      {R"({"repeatBars":{"fromBar":9,"toBar":13}})", {A::RepeatBars{9, 12, 2}}},
      {R"({"repeatBars":{"fromBar":9,"toBar":13,"toBeat":3}})", {A::RepeatBars{9, 13, 2}}},
      {R"({"repeatBars":{"fromBar":9,"throughBar":4,"count":0}})", {A::RepeatBars{9, 9, 1}}},
      {R"({"midi":{"message":{"kind":"programChange","channel":1,"data1":12,"data2":0,"port":"Rig"}}})",
       {A::Midi{{MIDIMessage::Kind::programChange, 1, 12, 0, "Rig"}}}},
      {R"({"osc":{"host":"10.0.0.5","port":9000,"address":"/cue/go"}})",
       {A::Osc{"10.0.0.5", 9000, "/cue/go", ""}}},
      {R"({"display":{"kind":"lyrics"}})", {A::Display{"", DisplayKind::lyrics}}},
      {R"({"display":{"player":"Bass","kind":"poster"}})", {A::Display{"Bass", std::nullopt}}},
      {R"({"display":{"player":"Bass","kind":3}})", {A::Display{"Bass", std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto action = decodeText<MarkerAction>(c.json);
    EXPECT_EQ(action, c.expected);
    EXPECT_EQ(decodeText<MarkerAction>(json::write(action.encode())), action);
  }
  EXPECT_EQ(json::write((A{A::Stop{}}).encode()), "{\n  \"stop\": {}\n}");
  EXPECT_EQ(keysOf((A{A::GoToBar{17, 1}}).encode()["goToBar"]), "bar");
  EXPECT_EQ(keysOf((A{A::RepeatBars{9, 12, 2}}).encode()["repeatBars"]),
            "count,fromBar,throughBar");
  EXPECT_EQ(keysOf((A{A::Osc{"h", 1, "/a", ""}}).encode()["osc"]), "address,arguments,host,port");
  EXPECT_EQ(keysOf((A{A::Display{"", std::nullopt}}).encode()["display"]), "");
}

TEST(MarkerAction, Refusals) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"note":{}})", "A marker action needs one key"},
      {R"({"repeatBars":{"fromBar":9}})", "No value associated with key \"toBar\" at repeatBars."},
      {R"({"goToBar":true})", "Expected an object but found a boolean at goToBar."},
      {R"({"goToPart":{"part":"verse"}})",
       "Attempted to decode UUID from invalid UUID string. at goToPart.part"},
      {R"({"midi":{"message":{"kind":"sysex","channel":1,"data1":1,"data2":1}}})",
       "Cannot initialize Kind from invalid String value sysex at midi.message.kind"},
      {R"({"osc":{"host":"h","port":1}})", "No value associated with key \"address\" at osc."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(errorOf([&] { decodeText<MarkerAction>(c.json); }), c.message);
  }
}

TEST(MarkerAction, TransportLoopCountAndMidiBytes) {
  EXPECT_TRUE((A{A::GoToPart{}}).isTransportAction());
  EXPECT_TRUE((A{A::StopGoToBar{}}).isTransportAction());
  EXPECT_FALSE((A{A::Vamp{}}).isTransportAction());
  EXPECT_FALSE((A{A::Osc{}}).isTransportAction());
  const auto endless = (A{A::Vamp{Uuid::random(), std::nullopt}}).loopCount();
  ASSERT_TRUE(endless);
  EXPECT_FALSE(*endless);
  const MarkerAction repeat{A::RepeatBars{1, 2, 3}};
  EXPECT_EQ(repeat.loopCount(), std::optional<std::optional<int64_t>>(3));
  EXPECT_FALSE((A{A::GoToBar{}}).loopCount());

  struct Case {
    MIDIMessage message;
    MIDIMessage::Bytes bytes;
    const char* label;
  };
  using K = MIDIMessage::Kind;
  const Case cases[] = {
      {{K::programChange, 1, 12, 0, std::nullopt}, {{0xC0, 12, 0}, 2}, "program 12 ch 1"},
      {{K::noteOn, 10, 60, 100, std::nullopt}, {{0x99, 60, 100}, 3}, "note on 60 vel 100 ch 10"},
      {{K::noteOff, 0, -5, 200, std::nullopt}, {{0x80, 0, 127}, 3}, "note off -5 ch 0"},
      {{K::controlChange, 17, 200, -5, std::nullopt}, {{0xBF, 127, 0}, 3}, "CC 200 = -5 ch 17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.message.bytes(), c.bytes);
    EXPECT_EQ(c.message.label(), c.label);
  }
}

TEST(MarkerAction, OscHostAndPortFromAFileAreCheckedNotCut) {
  struct Case {
    const char* host;
    int64_t port;
    bool usable;
  };
  const Case cases[] = {
      {"192.168.1.20", 53000, true},
      {"::1", 1, true},
      {"qlab.local", 65535, true},
      {"stage-pc", 8000, true},
      {"stage-pc", 0, false},
      {"stage-pc", 70000, false},
      {"", 8000, false},
      {"300.1.2.3", 8000, false},
      {"-bad.host", 8000, false},
      {"a b", 8000, false},
      {"host/../x", 8000, false},
      {"evil.com:22", 8000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    const std::string json = std::string(R"({"osc":{"address":"/go","host":)") +
                             json::Value(c.host).dump() + R"(,"port":)" + std::to_string(c.port) +
                             "}}";
    const auto action = decodeText<MarkerAction>(json);
    const auto* osc = std::get_if<A::Osc>(&action.value);
    ASSERT_TRUE(osc);
    EXPECT_EQ(osc->isUsable(), c.usable);
    // Kept as read: a port of 70000 is not wrapped into 4464.
    EXPECT_EQ(osc->host, c.host);
    EXPECT_EQ(osc->port, c.port);
    EXPECT_EQ(action.encode()["osc"]["port"], c.port);
  }
}

TEST(ActionMarker, Json) {
  const auto m = decodeText<ActionMarker>(R"({"tick":960,"action":{"stop":{}}})");
  EXPECT_TRUE(m.isEnabled);
  EXPECT_TRUE(m.name.empty());
  EXPECT_EQ(keysOf(m.encode()), "action,id,isEnabled,name,tick");
  EXPECT_EQ(decodeText<ActionMarker>(json::write(m.encode())), m);
  EXPECT_EQ(errorOf([] { decodeText<ActionMarker>(R"({"tick":0})"); }),
            "No value associated with key \"action\".");
  EXPECT_EQ(errorOf([] { decodeText<ActionMarker>(R"({"action":{"stop":{}}})"); }),
            "No value associated with key \"tick\".");
}

}  // namespace tavrin
