#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "SongTestSupport.h"
#include "TavrinCore/song/PanLaw.h"
#include "TavrinCore/song/Song.h"
#include "TavrinCore/song/SongFile.h"

namespace tavrin {

using test::decodeText;
using test::errorOf;
using test::keysOf;

namespace {

std::filesystem::path fixture(const char* name) {
  return std::filesystem::path(TAVRIN_TEST_SOURCE_DIR) / "song" / "fixtures" / name;
}

const char* kID = "5A6B7C8D-0000-4000-8000-000000000130";

}  // namespace

TEST(MixRecords, MixFixtureReadsEveryKeyAndDefaultAndWritesStableBytes) {
  const Song song = SongFile::load(fixture("mix.zuvoror"));
  const Track vox = *song.track(*Uuid::parse("5A6B7C8D-0000-4000-8000-000000000111"));
  ASSERT_EQ(vox.inserts.size(), 2u);
  EXPECT_EQ(vox.inserts[0].component, PluginComponent::reverb2());
  EXPECT_EQ(vox.inserts[0].state, std::string("\x00\x01\x02\x03\x04", 5));
  EXPECT_TRUE(vox.inserts[0].isBypassed);
  EXPECT_EQ(vox.inserts[1].state, std::nullopt);
  EXPECT_FALSE(vox.inserts[1].isBypassed);
  EXPECT_EQ(vox.inserts[1].component.displayName(), "Gate");
  ASSERT_EQ(vox.sends.size(), 3u);
  EXPECT_EQ(vox.sends[0], (PluginSend{*Uuid::parse(kID), -6.0, true, false}));
  EXPECT_EQ(vox.sends[1].levelDb, 0.0);
  EXPECT_FALSE(vox.sends[1].preFader);
  EXPECT_TRUE(vox.sends[1].isEnabled);
  EXPECT_EQ(vox.sends[2].levelDb, 6.0);  // a level past the editors' range is brought back
  ASSERT_EQ(song.fxChannels.size(), 3u);
  const FXChannel& hall = song.fxChannels[0];
  EXPECT_EQ(hall.name, "Hall");
  EXPECT_EQ(hall.levelDb, -3.5);
  EXPECT_TRUE(hall.isMuted);
  EXPECT_EQ(hall.colorIndex, 4);
  EXPECT_EQ(hall.resolvedRouting(), (FXChannel::Routing{2, 2}));
  const FXChannel& plain = song.fxChannels[1];
  EXPECT_EQ(plain.name, "FX");
  EXPECT_TRUE(plain.inserts.empty());
  EXPECT_EQ(plain.levelDb, 0.0);
  EXPECT_TRUE(plain.output.isInherit());
  EXPECT_FALSE(plain.isMuted);
  EXPECT_EQ(plain.colorIndex, std::nullopt);
  EXPECT_EQ(plain.resolvedRouting(), (FXChannel::Routing{0, 2}));
  EXPECT_EQ(song.fxChannels[2].levelDb, -60.0);

  const std::string first = SongFile::data(song);
  const Song again = SongFile::song(first);
  EXPECT_EQ(again, song);
  EXPECT_EQ(SongFile::data(again), first);
  const json::Value written = json::parse(first);
  EXPECT_EQ(keysOf(written["fxChannels"][1]), "id,levelDb,name");
  EXPECT_EQ(keysOf(written["fxChannels"][0]), "colorIndex,id,inserts,isMuted,levelDb,name,output");
  const auto& voxJson = written["tracks"][0]["group"]["children"][0]["track"];
  EXPECT_EQ(keysOf(voxJson["inserts"][0]), "component,id,isBypassed,state");
  EXPECT_EQ(keysOf(voxJson["inserts"][1]), "component,id");
  EXPECT_EQ(keysOf(voxJson["inserts"][1]["component"]), "manufacturer,name,subtype,type,vendor");
  EXPECT_EQ(keysOf(voxJson["sends"][0]), "fx,isEnabled,levelDb,preFader");
  EXPECT_EQ(keysOf(voxJson["sends"][1]), "fx,levelDb");
  EXPECT_EQ(voxJson["inserts"][0]["state"], "AAECAwQ=");
}

TEST(MixRecords, RequiredKeysAndTypesFailTheRecord) {
  struct Case {
    const char* name;
    std::function<void()> read;
  };
  const std::string component =
      R"("component":{"type":"aufx","subtype":"dely","manufacturer":"appl","name":"n","vendor":"v"})";
  const Case cases[] = {
      {"insert without id", [&] { decodeText<PluginInsert>("{" + component + "}"); }},
      {"insert without component",
       [&] { decodeText<PluginInsert>(std::string(R"({"id":")") + kID + "\"}"); }},
      {"component without vendor",
       [&] {
         decodeText<PluginComponent>(
             R"({"type":"aufx","subtype":"dely","manufacturer":"appl","name":"n"})");
       }},
      {"component with a number",
       [&] {
         decodeText<PluginComponent>(
             R"({"type":"aufx","subtype":1,"manufacturer":"appl","name":"n","vendor":""})");
       }},
      {"send without fx", [&] { decodeText<PluginSend>(R"({"levelDb":0})"); }},
      {"send with text level",
       [&] { decodeText<PluginSend>(std::string(R"({"fx":")") + kID + R"(","levelDb":"0"})"); }},
      {"fx channel without id", [&] { decodeText<FXChannel>(R"({"name":"x"})"); }},
      {"state that is not text",
       [&] {
         decodeText<PluginInsert>(std::string(R"({"id":")") + kID + "\"," + component +
                                  R"(,"state":5})");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(errorOf(c.read), "no error");
  }
  // State text that is not Base64 is dropped like a state the plug-in refuses.
  const auto insert = decodeText<PluginInsert>(std::string(R"({"id":")") + kID + "\"," + component +
                                               R"(,"state":"@@@"})");
  EXPECT_EQ(insert.state, std::nullopt);
}

TEST(MixRecords, ComponentCodes) {
  EXPECT_EQ(PluginComponent::code("aufx"), 0x61756678u);
  EXPECT_EQ(PluginComponent::code("ab"), 0x61622020u);
  EXPECT_EQ(PluginComponent::code(""), 0x20202020u);
  EXPECT_EQ(PluginComponent::code("abcdef"), PluginComponent::code("abcd"));
  EXPECT_EQ(PluginComponent::string(PluginComponent::code("ab")), "ab  ");
  EXPECT_EQ(PluginComponent::string(0), "????");
  for (char c = 32; c < 127; ++c) {
    const std::string text{c, 'x', c, '~'};
    EXPECT_EQ(PluginComponent::string(PluginComponent::code(text)), text);
  }
  PluginComponent renamed = PluginComponent::delay();
  renamed.name = "Other";
  EXPECT_NE(renamed, PluginComponent::delay());
  EXPECT_TRUE(renamed.sameUnit(PluginComponent::delay()));
  EXPECT_EQ(PluginComponent::delay().displayName(), "Apple AUDelay");
  EXPECT_EQ((PluginComponent{"aufx", "a", "b", "Solo", ""}).displayName(), "Solo");
}

TEST(MixRecords, SongOperationsWalkGroupsThenFXChannels) {
  Song song = SongFile::load(fixture("mix.zuvoror"));
  const auto all = song.allInserts();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].owner.string(), "5A6B7C8D-0000-4000-8000-000000000111");
  EXPECT_EQ(all[1].owner, all[0].owner);
  EXPECT_EQ(all[2].owner.string(), kID);
  EXPECT_TRUE(song.hasInserts());

  song.mapInserts([](PluginInsert& i) { i.isBypassed = !i.isBypassed; });
  const auto after = song.allInserts();
  for (size_t k = 0; k < after.size(); ++k)
    EXPECT_NE(after[k].insert.isBypassed, all[k].insert.isBypassed);

  EXPECT_EQ(song.fxChannel(*Uuid::parse(kID))->name, "Hall");
  EXPECT_EQ(song.fxChannel(Uuid::random()), std::nullopt);
  EXPECT_TRUE(song.updateFXChannel(*Uuid::parse(kID), [](FXChannel& fx) { fx.name = "Room"; }));
  EXPECT_EQ(song.fxChannels[0].name, "Room");
  const Song before = song;
  EXPECT_FALSE(song.updateFXChannel(Uuid::random(), [](FXChannel& fx) { fx.name = "x"; }));
  EXPECT_EQ(song, before);
}

TEST(PanLaw, GainsLabelsAndParsing) {
  EXPECT_EQ(PanLaw::mono(0), (PanLaw::Gains{1.0f, 1.0f}));
  EXPECT_NEAR(PanLaw::mono(-1).left, std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(PanLaw::mono(-1).right, 0.0, 1e-6);
  EXPECT_NEAR(PanLaw::mono(0.5).left, 0.541, 1e-3);
  EXPECT_NEAR(PanLaw::mono(0.5).right, 1.307, 1e-3);
  EXPECT_EQ(PanLaw::balance(-1).left, 1.0f);
  EXPECT_NEAR(PanLaw::balance(-1).right, 0.0, 1e-6);
  EXPECT_NEAR(PanLaw::balance(0.5).left, 0.541, 1e-3);
  EXPECT_EQ(PanLaw::balance(0.5).right, 1.0f);
  EXPECT_EQ(PanLaw::balance(3.0), PanLaw::balance(1.0));
  EXPECT_EQ(PanLaw::mono(NAN), PanLaw::mono(-1));

  struct Label {
    double pan;
    const char* text;
  };
  for (const auto& c : {Label{-1, "L100"}, Label{1, "R100"}, Label{-0.004, "C"},
                        Label{-0.25, "L25"}, Label{0.005, "R1"}, Label{2.0, "R100"}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PanLaw::label(c.pan), c.text);
  }
  struct Parse {
    const char* text;
    std::optional<double> pan;
  };
  for (const auto& c :
       {Parse{" l30 ", -0.3}, Parse{"R 30", 0.3}, Parse{"c", 0.0}, Parse{"0.5", 0.5},
        Parse{"50", 0.5}, Parse{"1.5", 0.015}, Parse{"-100", -1.0}, Parse{"L", std::nullopt},
        Parse{"L-5", std::nullopt}, Parse{"R101", std::nullopt}, Parse{"150", std::nullopt},
        Parse{"left", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    const auto got = PanLaw::parse(c.text);
    ASSERT_EQ(got.has_value(), c.pan.has_value());
    if (got) {
      EXPECT_NEAR(*got, *c.pan, 1e-12);
    }
  }
}

}  // namespace tavrin
