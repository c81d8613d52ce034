#include <fstream>

#include <gtest/gtest.h>

#include "TavrinCore/platform/UserDefaults.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/shell/LaunchConfiguration.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

std::string writeShow(const std::filesystem::path& folder, std::optional<SetlistRig> rig) {
  std::filesystem::create_directories(folder);
  Setlist setlist;
  setlist.rig = std::move(rig);
  const auto file = folder / SetlistFile::defaultFileName;
  SetlistFile::save(setlist, file);
  return file.string();
}

}  // namespace

TEST(LaunchConfiguration, HandedOverShowTakesThePlaceOfTheLastOne) {
  test::TempDir dir;
  UserDefaults defaults(dir / "config");
  defaults.set("setlistPath", writeShow(dir / "Last", std::nullopt));
  defaults.set("launchReopensSetlist", false);
  SetlistRig rig;
  rig.midiSyncDestination = SetlistRig::MIDIPort{77, "Gone Synth"};
  rig.rigPort = 9100;
  rig.remoteControl = true;
  const std::string given = writeShow(dir / "Given", rig);
  const std::string missing = (dir / "x.zararureze").string();
  std::ofstream(dir / "Broken.setlist.json") << "{ not json";
  const std::string broken = (dir / "Broken.setlist.json").string();
  std::vector<std::string> queue{"/music/song.wav", missing, broken, given};

  LaunchConfiguration::Inputs inputs{&defaults, {"box", 9000, false, ""}, "/home/ann", {}, {}};
  const LaunchSettings s = LaunchConfiguration::build(inputs, queue);
  EXPECT_EQ(s.setlistPath, given);
  EXPECT_TRUE(s.reopenLastSetlist);
  EXPECT_TRUE(s.rigFromSetlist);
  EXPECT_EQ(s.midiDestinationID, 77);
  EXPECT_EQ(s.rigPort, 9100);
  EXPECT_FALSE(s.rigAllowRemote);
  ASSERT_EQ(s.rigMissing.size(), 1u);
  EXPECT_NE(s.rigMissing[0].find("“Gone Synth”"), std::string::npos);
  // What the launch did not take stays queued, so opening the queue reports it.
  EXPECT_EQ(queue, (std::vector<std::string>{"/music/song.wav", missing, broken}));
  EXPECT_EQ(defaults.integer("midiDestination"), std::nullopt);
}

TEST(LaunchConfiguration, LastShowsRigIsFoldedInOnlyWhenReopening) {
  test::TempDir dir;
  UserDefaults defaults(dir / "config");
  SetlistRig rig;
  rig.rigName = "Show Rig";
  defaults.set("setlistPath", writeShow(dir / "Last", rig));
  std::vector<std::string> queue;
  LaunchConfiguration::Inputs inputs{&defaults, {"box", 9000, false, ""}, "/home/ann", {}, {}};
  EXPECT_EQ(LaunchConfiguration::build(inputs, queue).rigName, "Show Rig");
  defaults.set("launchReopensSetlist", false);
  const auto off = LaunchConfiguration::build(inputs, queue);
  EXPECT_EQ(off.rigName, "box");
  EXPECT_FALSE(off.rigFromSetlist);
}

}  // namespace tavrin
