#include <gtest/gtest.h>

#include "TavrinCore/platform/UserDefaults.h"
#include "TavrinCore/shell/RigSettings.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

struct Fixture {
  test::TempDir dir;
  UserDefaults defaults{dir.path()};
  std::optional<SetlistRig> showRig;  // the open show's rig, when a show is open
  double keyboardLevel = 1, guideLevel = 1;
  std::optional<OutputRouting> click;
  RigSettings settings{defaults, hooks()};

  RigEngineHooks hooks() {
    RigEngineHooks h;
    h.setKeyboardSoundLevel = [this](double db) { keyboardLevel = db; };
    h.setGuideLevel = [this](double db) { guideLevel = db; };
    h.setClickRouting = [this](const OutputRouting& r) { click = r; };
    h.outputDevices = [] {
      return std::vector<std::pair<std::string, std::string>>{{"hw:CARD=Desk", "Desk"}};
    };
    h.midiPorts = [] { return RigInventory{{{9, "Synth"}}, {{4, "MTC In"}}}; };
    h.updateShowRig = [this](const std::function<void(SetlistRig&)>& change) {
      if (showRig) change(*showRig);
    };
    return h;
  }
};

}  // namespace

TEST(RigSettings, LevelsAreClampedBeforeTheyAreStoredOrApplied) {
  Fixture f;
  f.settings.setKeyboardSoundLevel(-80);
  f.settings.setGuideLevel(15);
  EXPECT_EQ(f.defaults.number("keyboardSoundLevel"), -60.0);
  EXPECT_EQ(f.keyboardLevel, -60.0);
  EXPECT_EQ(f.defaults.number("guideLevel"), 12.0);
  EXPECT_EQ(f.guideLevel, 12.0);
  f.settings.setKeyboardSoundLevel(9);
  EXPECT_EQ(f.defaults.number("keyboardSoundLevel"), 6.0);
}

TEST(RigSettings, ShowRigTakesChoicesUnlessARigIsBeingApplied) {
  Fixture f;
  f.showRig = SetlistRig{};
  f.settings.setClickOutput(OutputRouting::inherit());
  EXPECT_EQ(f.click, OutputRouting::inherit());
  EXPECT_FALSE(f.defaults.has("clickOutput"));
  EXPECT_FALSE(f.showRig->clickOutput);

  f.settings.setGuideOutput(std::nullopt);
  EXPECT_EQ(f.defaults.string("guideOutput"), "click");
  EXPECT_EQ(f.showRig->guideOutput, (SetlistRig::Channels{0, 0}));

  f.settings.setMIDIDestination(9);
  EXPECT_EQ(f.showRig->midiSyncDestination, (SetlistRig::MIDIPort{9, "Synth"}));
  f.settings.setMIDISyncSource(5);  // absent: stored with an empty name
  EXPECT_EQ(f.defaults.string("midiSyncSourceName"), "");

  f.settings.applyingRig = true;
  f.settings.setMIDIDestination(0);
  EXPECT_EQ(f.showRig->midiSyncDestination, (SetlistRig::MIDIPort{9, "Synth"}));
  EXPECT_EQ(f.defaults.integer("midiDestination"), 0);
}

TEST(RigSettings, PinnedDeviceKeepsItsNameWhileUnplugged) {
  Fixture f;
  f.settings.setOutputDevice(std::string("hw:CARD=Desk"));
  EXPECT_EQ(f.defaults.string("outputDeviceName"), "Desk");
  f.settings.setOutputDevice(std::string("hw:CARD=Gone"));
  EXPECT_EQ(f.defaults.string("outputDeviceName"), "hw:CARD=Gone");
  f.defaults.set("outputDeviceName", "Old Interface");
  f.settings.setOutputDevice(std::string("hw:CARD=Gone"));
  EXPECT_EQ(f.defaults.string("outputDeviceName"), "Old Interface");
  f.settings.setOutputDevice(std::nullopt);
  EXPECT_EQ(f.defaults.string("outputDevice"), "");
  EXPECT_EQ(f.defaults.string("outputDeviceName"), "");
}

TEST(RigSettings, ThisComputersRig) {
  Fixture f;
  f.defaults.set("outputPairGains", "0:0.0,2:-3.0");
  f.defaults.set("midiActionsDestination", 12);
  f.defaults.set("midiActionsDestinationName", "Lights");
  f.defaults.set("launchQuantization", "Nonsense");
  const SetlistRig rig = f.settings.thisComputersRig({"box", 9000, false, ""});
  EXPECT_EQ(rig.clickOutput, (SetlistRig::Channels{0, 2}));
  EXPECT_EQ(rig.guideOutput, (SetlistRig::Channels{0, 0}));
  EXPECT_EQ(rig.masterVolumes, (std::vector<SetlistRig::PairVolume>{{2, -3.0}}));
  EXPECT_EQ(rig.midiActionsDestination, (SetlistRig::MIDIPort{12, "Lights"}));
  EXPECT_EQ(rig.midiSyncDestination, (SetlistRig::MIDIPort{0, ""}));
  EXPECT_EQ(rig.quantize, "bar");
  EXPECT_EQ(rig.remoteControl, false);
}

}  // namespace tavrin
