#include <gtest/gtest.h>

#include "TavrinCore/platform/SecretStore.h"
#include "TavrinCore/platform/UserDefaults.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/shell/RigLink.h"
#include "TavrinCore/shell/RigSettings.h"
#include "TavrinCore/shell/ShowRig.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

struct Server : RigLinkServer {
  bool running = false;
  int64_t port = 0;
  bool allowRemote = false;
  bool isRunning() const override { return running; }
  void setName(const std::string&) override {}
  void setAllowRemote(bool a) override { allowRemote = a; }
  void setPassphrase(const std::string&) override {}
  void start(uint16_t p) override {
    running = true;
    port = p;
  }
  void stop() override { running = false; }
};

struct Fixture {
  test::TempDir dir;
  UserDefaults defaults{dir.path()};
  std::unique_ptr<SecretStore> secrets = SecretStore::inMemory();
  std::vector<std::string> log;
  RigLink link{defaults, *secrets, "box", [this](const std::string& l) { log.push_back(l); }};
  std::optional<SetlistRig> showRig;  // the open show's own, as the engine holds it
  RigSettings settings{defaults, settingsHooks()};
  Server server;
  std::map<int64_t, double> gains{{0, -3.0}, {2, -6.0}, {4, 1.0}};
  int64_t midiDestination = -1;
  ShowRigHooks hooks;

  Fixture() {
    link.attach(&server);
    link.start();
    hooks.outputPairGains = [this] { return gains; };
    hooks.setOutputGain = [this](double db, int64_t pair) { gains[pair] = db; };
    hooks.selectMIDISyncDestination = [this](int64_t id) {
      midiDestination = id;
      settings.setMIDIDestination(id);  // a careless engine hook may call back: never stored
    };
  }
  RigEngineHooks settingsHooks() {
    RigEngineHooks h;
    h.updateShowRig = [this](const std::function<void(SetlistRig&)>& change) {
      if (showRig) change(*showRig);
    };
    return h;
  }
  std::optional<std::string> open(const Setlist& setlist) {
    return applyShowRig(setlist, "Friday", settings, link, hooks, RigInventory{},
                        [this](const std::string& l) { log.push_back(l); });
  }
};

}  // namespace

TEST(ShowRig, ShowPortRunsThenThisComputersRigComesBack) {
  Fixture f;
  SetlistRig rig;
  rig.rigPort = 9100;
  rig.remoteControl = true;
  rig.masterVolumes = std::vector<SetlistRig::PairVolume>{{0, -1.5}};
  rig.midiSyncDestination = SetlistRig::MIDIPort{77, "Gone"};
  Setlist show;
  show.rig = rig;
  f.showRig = show.rig;
  const auto notice = f.open(show);
  EXPECT_EQ(f.server.port, 9100);
  EXPECT_FALSE(f.server.allowRemote);
  EXPECT_EQ(f.defaults.integer("rigPort"), std::nullopt);
  EXPECT_EQ(f.gains, (std::map<int64_t, double>{{0, -1.5}, {2, 0.0}, {4, 0.0}}));
  EXPECT_EQ(f.midiDestination, 77);
  EXPECT_EQ(f.showRig, show.rig);  // nothing written back into the show
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("The show “Friday” was set up with things this computer does not have"),
            std::string::npos);
  EXPECT_NE(std::find(f.log.begin(), f.log.end(),
                      "Show rig: MIDI sync destination Gone not found — MTC and MIDI Clock go to "
                      "Pellion's virtual source only"),
            f.log.end());

  const auto none = f.open(Setlist{});
  EXPECT_EQ(none, std::nullopt);
  EXPECT_EQ(f.server.port, 9000);
  EXPECT_NE(std::find(f.log.begin(), f.log.end(),
                      "Rig (this computer's): rig link “box”, UDP 9000, "
                      "remote control off"),
            f.log.end());
}

}  // namespace tavrin
