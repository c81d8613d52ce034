#include <gtest/gtest.h>

#include "Fixtures.h"
#include "TavrinCore/setlist/SetlistRig.h"

namespace tavrin {
namespace {

using test::messageOf;
using test::setlistFrom;

SetlistRig read(const std::string& text) {
  const json::Value v = json::parse(text);
  return SetlistRig::decode(json::Reader(v));
}

TEST(SetlistRig, ReadsWhatIsThereAndWritesOnlyThat) {
  EXPECT_EQ(SetlistRig{}.encode().dump(), "{}");
  EXPECT_EQ(read("{}"), SetlistRig{});
  const SetlistRig port = read(R"({"rigPort": 9000})");
  EXPECT_EQ(port.rigPort, 9000);
  EXPECT_FALSE(port.remoteControl || port.rigName || port.clickOutput || port.syncIn);
  SetlistRig off;
  off.midiSyncDestination = SetlistRig::MIDIPort::off();
  EXPECT_EQ(off.encode().dump(), R"({"midiSyncDestination":{"id":0,"name":""}})");
  EXPECT_EQ(read(R"({"mtcSource": {"id": 0, "name": ""}})").mtcSource, SetlistRig::MIDIPort::off());
  // Values are read as they stand; whoever applies the rig deals with them.
  EXPECT_EQ(read(R"({"quantize": "Beat", "clickOutput": {"first": -2, "count": 2}})").quantize,
            "Beat");
  // The show's chase settings are read as settings: unknown keys go, every
  // field is written.
  const SetlistRig chase =
      read(R"({"syncIn":{"correction":{"bars":{"_0":4}},"future":[1,2],"source":"ltc"}})");
  ASSERT_TRUE(chase.syncIn);
  EXPECT_EQ(chase.syncIn->source, ChaseSource::ltc);
  EXPECT_EQ(chase.syncIn->correction, Quantization::bars(4));
  EXPECT_EQ(chase.encode()["syncIn"], chase.syncIn->encode());
}

TEST(SetlistRig, NestedKeysAreRequiredAndFailTheShow) {
  struct Case {
    const char* json;
    const char* message;
  };
  const Case cases[] = {
      {R"({"clickOutput": {"first": 1}})",
       "No value associated with key \"count\" at clickOutput."},
      {R"({"masterVolumes": [{"first": 0}]})",
       "No value associated with key \"db\" at masterVolumes[0]."},
      {R"({"rigPort": "9000"})", "Expected an integer but found a string at rigPort."},
      {R"({"syncIn": 3})", "Expected an object but found a number at syncIn."},
      {R"({"syncIn": {"source": "LTC"}})",
       "Cannot initialize ChaseSource from invalid String value LTC at syncIn.source"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(messageOf([&] { read(c.json); }), c.message);
  }
  EXPECT_EQ(messageOf([] { setlistFrom(R"({"rig": {"midiSyncDestination": {"id": 3}}})"); }),
            "No value associated with key \"name\" at rig.midiSyncDestination.");
}

TEST(SetlistRig, MasterVolumeTables) {
  EXPECT_EQ(SetlistRig{}.masterVolumeTable(), std::nullopt);
  EXPECT_EQ(read(R"({"masterVolumes": []})").masterVolumeTable(), (std::map<int64_t, double>{}));
  EXPECT_EQ(read(R"({"masterVolumes": [{"first": 3, "db": -6.0}, {"first": 2, "db": -3.0}]})")
                .masterVolumeTable(),
            (std::map<int64_t, double>{{2, -3.0}}));
  EXPECT_EQ(SetlistRig::masterVolumesFrom({{4, -2.5}, {0, 0.0}, {2, 1.0}}),
            (std::vector<SetlistRig::PairVolume>{{2, 1.0}, {4, -2.5}}));
}

TEST(SetlistRig, AReceivedShowCarriesNoSecretAndOpensNoPortByItself) {
  const Setlist s = setlistFrom(R"({"rig": {"rigPort": 1, "remoteControl": true,
      "rigPassphrase": "hunter2", "syncIn": {"source": "mtc", "passphrase": "x"}},
      "players": [{"id": "AAAAAAAA-0000-4000-8000-000000000001", "rigPassword": "y"}]})");
  // The reader is faithful to the show ...
  EXPECT_EQ(s.rig->rigPort, 1);
  EXPECT_EQ(s.rig->remoteControl, true);
  // ... what it may change here on its own leaves remote control and the port alone ...
  const SetlistRig local = s.rig->withoutNetworkChanges();
  EXPECT_FALSE(local.rigPort || local.remoteControl);
  EXPECT_EQ(local.syncIn, s.rig->syncIn);
  // ... and nothing written from it carries a passphrase.
  const std::string written = json::write(s.encode());
  EXPECT_EQ(written.find("hunter2"), std::string::npos);
  EXPECT_EQ(written.find("assphrase"), std::string::npos);
  EXPECT_EQ(written.find("assword"), std::string::npos);
  EXPECT_NE(written.find("\"source\": \"mtc\""), std::string::npos);
}

}  // namespace
}  // namespace tavrin
