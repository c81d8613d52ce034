#include <gtest/gtest.h>

#include "TavrinCore/rig/RehearsalArguments.h"
#include "TavrinCore/rig/RigAggregate.h"

namespace tavrin {

TEST(RehearsalArguments, ReadOptionValues) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {{"app", "--player", "Bass"}, "Bass"},   {{"--player=  Bass "}, "Bass"},
      {{"--player", "--other"}, std::nullopt}, {{"--player"}, std::nullopt},
      {{"--player", "  "}, std::nullopt},      {{"--players=x"}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RehearsalArguments::value("--player", c.args), c.value);
}

TEST(RehearsalArguments, PickPlayersByNameThenInstrument) {
  auto make = [](const char* name, const char* instrument) {
    Player p;
    p.fields = json::Value{{"name", name}, {"instrument", instrument}};
    return p;
  };
  const std::vector<Player> players{make("Anna", "keys"), make("Ben", "bass"),
                                    make("Bass", "drums")};
  EXPECT_EQ(RehearsalArguments::player(" BASS ", {players[0], players[1]})->id, players[1].id);
  EXPECT_EQ(RehearsalArguments::player("anna", players)->id, players[0].id);
  EXPECT_EQ(RehearsalArguments::player("bass", players)->id, players[2].id);
  EXPECT_FALSE(RehearsalArguments::player("  ", players));
}

TEST(RigAggregate, ChecksCompositionsAndReportsItCannotBeMade) {
  using K = RigAggregate::Composition::Kind;
  const std::string iface = "hw:CARD=Scarlett", loop = "bh";
  struct Case {
    const char* name;
    std::vector<std::string> subs;
    std::optional<std::string> chosen;
    std::set<std::string> connected;
    RigAggregate::Composition verdict;
  };
  const Case cases[] = {
      {"fine", {iface, loop}, iface, {iface, loop}, {K::fine, {}}},
      {"unplugged", {iface, loop}, iface, {loop}, {K::missingInterface, iface}},
      {"other", {iface, loop}, "hw:CARD=Other", {iface, loop}, {K::otherInterface, iface}},
      {"none chosen", {iface, loop}, std::nullopt, {iface, loop}, {K::fine, {}}},
      {"loop only", {loop}, iface, {loop}, {K::missingInterface, ""}},
      {"interface only", {iface}, iface, {iface}, {K::missingBlackHole, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RigAggregate::check(c.subs, c.chosen, loop, c.connected), c.verdict);
  }
  const std::vector<RigAggregate::DeviceInfo> devices{{"x", 1, "BlackHole 16ch", 16, 16},
                                                      {"bh", 2, "BlackHole 2ch (virtual)", 2, 2}};
  EXPECT_EQ(RigAggregate::blackHole(devices)->id, "bh");
  const auto channels = RigAggregate::blackHoleChannels({"i", 3, "Interface", 2, 4});
  EXPECT_EQ(channels.first, 2);
  EXPECT_EQ(channels.second, 4);
  try {
    RigAggregate::create(devices[0], devices[1]);
    FAIL();
  } catch (const AudioDeviceControl::DeviceError& e) {
    EXPECT_EQ(e.message(), "The aggregate device could not be made (audio -1)");
  }
}

}  // namespace tavrin
