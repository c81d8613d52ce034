#include <gtest/gtest.h>

#include <set>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/UserDefaults.h"
#include "TavrinCore/rig/LaunchPlan.h"
#include "support/TempDir.h"

namespace tavrin {

namespace {

// Finds nothing unless told; records every call in order.
struct FakeApplier : LaunchApplier {
  std::vector<std::string> calls;
  std::map<std::string, std::string> devices;
  std::set<std::string> existing;
  bool setlistOpen = false;
  bool songLoaded = false;
  bool setlistThrows = false;
  std::optional<OutputRouting> keyboardRouting;
  double keyboardLevel = 0, guideLevel = 0;
  std::optional<GuideLead> lead;
  std::string passphraseGiven;

  std::optional<std::string> outputDeviceName(const std::string& uid) override {
    auto it = devices.find(uid);
    return it == devices.end() ? std::nullopt : std::optional(it->second);
  }
  bool hasOpenSetlist() override { return setlistOpen; }
  bool hasSong() override { return songLoaded; }
  bool fileExists(const std::string& path) override { return existing.count(path) > 0; }
  void applyDisplayTheme(DisplayTheme t) override {
    calls.push_back(std::string("theme ") + displayTheme::rawValue(t));
  }
  void setQuantization(const Quantization& q) override { calls.push_back("quantize " + q.label()); }
  void selectOutputDevice(const std::string& uid) override { calls.push_back("device " + uid); }
  void setIOBufferFrames(int64_t f) override { calls.push_back("buffer " + std::to_string(f)); }
  void setOutputGain(double, int64_t pair) override {
    calls.push_back("gain " + std::to_string(pair));
  }
  void setClickRouting(const OutputRouting&) override { calls.push_back("click"); }
  std::optional<std::string> selectMIDISyncDestination(int64_t id) override {
    calls.push_back("sync " + std::to_string(id));
    return std::nullopt;
  }
  std::optional<std::string> selectMIDIActionsDestination(int64_t id, const std::string&) override {
    calls.push_back("actions " + std::to_string(id));
    return std::nullopt;
  }
  std::optional<std::string> selectMTCSource(int64_t id) override {
    calls.push_back("mtc " + std::to_string(id));
    return std::nullopt;
  }
  std::optional<std::string> selectChordSource(int64_t id) override {
    calls.push_back("chords " + std::to_string(id));
    return id == 5 ? std::optional<std::string>("Keys") : std::nullopt;
  }
  void setKeyboardSound(bool, const OutputRouting& routing, double level) override {
    keyboardRouting = routing;
    keyboardLevel = level;
    calls.push_back("keyboard");
  }
  void setGuide(bool, const std::optional<OutputRouting>&, double level, GuideLead l,
                const std::optional<std::string>&) override {
    guideLevel = level;
    lead = l;
    calls.push_back("guide");
  }
  void openSetlist(const std::string& path) override {
    calls.push_back("open " + path);
    if (setlistThrows) throw Error("The file is damaged.");
    setlistOpen = true;
  }
  void startRigLink(const std::string&, int64_t port, bool, const std::string& p) override {
    passphraseGiven = p;
    calls.push_back("link " + std::to_string(port));
  }
  void loadStemFolder(const std::string& path) override {
    calls.push_back("stems " + path);
    songLoaded = true;
  }
  void startAutoplay() override { calls.push_back("play"); }
};

struct PlanRun {
  LaunchPlan::Outcome outcome;
  std::vector<std::string> log;
};

PlanRun run(const LaunchSettings& s, FakeApplier& applier) {
  PlanRun r;
  r.outcome = LaunchPlan::run(s, applier, [&](const std::string& l) { r.log.push_back(l); });
  return r;
}

}  // namespace

TEST(LaunchPlan, FirstLaunchLogsEveryStepInOrder) {
  LaunchSettings s;
  s.rigName = "stagebox";
  FakeApplier applier;
  const PlanRun r = run(s, applier);
  EXPECT_EQ(r.log, (std::vector<std::string>{
                       "Theme: Dark stage",
                       "Quantize: Bar",
                       "Output device: system default",
                       "Click → out 1–2",
                       "MIDI sync to: virtual source only",
                       "MIDI sync from: none",
                       "Rig link: stagebox on UDP 9000 (remote control off, passphrase none)",
                   }));
  EXPECT_EQ(applier.calls,
            (std::vector<std::string>{"theme dark", "quantize Bar", "click", "sync 0", "mtc 0",
                                      "keyboard", "guide", "link 9000"}));
  EXPECT_EQ(r.outcome, LaunchPlan::Outcome{});
}

TEST(LaunchPlan, MissingThingsArePinnedAndReported) {
  LaunchSettings s;
  s.displayTheme = "Dark";
  s.quantizationLabel = "Whenever";
  s.outputDeviceUID = "hw:CARD=Desk";
  s.outputDeviceName = "Desk";
  s.ioBufferFrames = 256;
  s.outputPairGains = "2:1.5,0:-3";
  s.clickOutput = "nonsense";
  s.midiDestinationID = 33;
  s.midiActionsDestinationID = 34;
  s.midiSourceID = 35;
  s.chordSourceID = 5;
  s.keyboardSoundOutput = "9,5";
  s.keyboardSoundLevelDb = -80;
  s.guide = true;
  s.guideLevelDb = 15;
  s.guideLead = "4bars";
  s.rigPassphrase = "secret words";
  FakeApplier applier;
  const PlanRun r = run(s, applier);
  EXPECT_EQ(r.log, (std::vector<std::string>{
                       "Theme: Dark stage",
                       "Quantize: Bar",
                       "Output device: Desk not connected — pinned; the default plays until it "
                       "returns",
                       "IO buffer: 256 frames",
                       "Master: out 1–2 -3.0 dB · out 3–4 +1.5 dB",
                       "MIDI sync to: not found (id 33) — virtual source only",
                       "MIDI actions to: not found (id 34) — the MIDI actions are not sent until "
                       "it is connected",
                       "MIDI sync from: not found (id 35)",
                       "Chords from: Keys",
                       "Keyboard sound: electric piano → out 1–2, -60.0 dB",
                       "Spoken guide: with the click, +12.0 dB",
                       "Rig link:  on UDP 9000 (remote control off, passphrase set)",
                   }));
  for (const auto& line : r.log) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  EXPECT_EQ(applier.passphraseGiven, "secret words");
  EXPECT_EQ(r.outcome.outputDeviceNotice,
            "The output device “Desk” is not connected — the system default output plays until "
            "it is.");
  EXPECT_EQ(applier.keyboardRouting, OutputRouting::deviceChannels(0, 2));
  EXPECT_EQ(applier.lead, GuideLead::bar);
  EXPECT_EQ(applier.guideLevel, 12.0);

  s.outputDeviceName.clear();
  EXPECT_EQ(run(s, applier).outcome.outputDeviceNotice,
            LaunchPlan::outputDeviceNotice("hw:CARD=Desk"));
  applier.devices["hw:CARD=Desk"] = "Desk 2";
  EXPECT_EQ(run(s, applier).log[2], "Output device: Desk 2 (pinned)");
}

TEST(LaunchPlan, SetlistAndStemFolderSteps) {
  struct Case {
    const char* name;
    bool reopen;
    bool setlistExists;
    bool setlistThrows;
    bool stemsExist;
    bool autoplay;
    bool reopened;
    bool loaded;
    bool played;
  };
  const Case cases[] = {
      {"reopens the show", true, true, false, true, true, true, false, false},
      {"a failing show falls back to stems", true, true, true, true, true, false, true, true},
      {"a vanished show falls back to stems", true, false, false, true, false, false, true, false},
      {"start empty opens nothing", false, true, false, true, true, false, false, false},
      {"autoplay without stems plays nothing", true, false, false, false, true, false, false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LaunchSettings s;
    s.reopenLastSetlist = c.reopen;
    s.setlistPath = "/shows/Friday/Friday.zararureze";
    s.stemFolder = "/music/Stems";
    s.autoplay = c.autoplay;
    s.rigLinkEnabled = false;
    s.rigFromSetlist = true;
    s.rigMissing = {"The MTC source “x” is not on this computer — no MTC is followed."};
    FakeApplier applier;
    if (c.setlistExists) applier.existing.insert(s.setlistPath);
    if (c.stemsExist) applier.existing.insert(s.stemFolder);
    applier.setlistThrows = c.setlistThrows;
    const PlanRun r = run(s, applier);
    EXPECT_EQ(r.outcome.setlistReopened, c.reopened);
    EXPECT_EQ(r.outcome.stemFolderLoaded, c.loaded);
    EXPECT_EQ(std::count(applier.calls.begin(), applier.calls.end(), "play"), c.played ? 1 : 0);
    const std::vector<std::string> tail(r.log.begin() + 6, r.log.end());
    std::vector<std::string> expected;
    if (!c.reopen) expected.push_back("At launch: start empty (Settings › General)");
    if (c.reopened) {
      expected.push_back("Setlist: Friday.zararureze");
      expected.push_back(
          "Rig: the setlist's own (this computer's preferences stay the default for a setlist "
          "without one)");
      expected.push_back("Rig: The MTC source “x” is not on this computer — no MTC is followed.");
    }
    if (c.setlistThrows) expected.push_back("Setlist: The file is damaged.");
    if (c.loaded) expected.push_back("Loaded /music/Stems");
    EXPECT_EQ(tail, expected);
  }
}

TEST(LaunchSettings, ShowRigFoldsInButNeverOpensRemoteControl) {
  LaunchSettings base;
  base.rigName = "here";
  const LaunchSettings empty = base.overlaying(RigResolution{});
  LaunchSettings expected = base;
  expected.rigFromSetlist = true;
  EXPECT_EQ(empty, expected);

  RigResolution r;
  r.rigName = "";
  r.rigPort = 9100;
  r.remoteControl = true;
  r.clickRouting = OutputRouting::deviceChannels(4, 2);
  r.masterVolumes = std::map<int64_t, double>{{0, -3.0}};
  r.midiActionsDestinationID = 7;
  r.quantization = Quantization::beat();
  r.missing = {"gone"};
  const LaunchSettings shown = base.overlaying(r);
  EXPECT_EQ(shown.rigName, "here");
  EXPECT_EQ(shown.rigPort, 9100);
  EXPECT_FALSE(shown.rigAllowRemote);
  EXPECT_EQ(shown.clickOutput, "4,2");
  EXPECT_EQ(shown.outputPairGains, "0:-3.0");
  EXPECT_EQ(shown.midiActionsDestinationID, 7);
  EXPECT_EQ(shown.midiActionsDestinationName, "");
  EXPECT_EQ(shown.quantizationLabel, "Beat");
  EXPECT_EQ(shown.rigMissing, std::vector<std::string>{"gone"});

  base.rigAllowRemote = true;
  r.remoteControl = false;
  EXPECT_FALSE(base.overlaying(r).rigAllowRemote);
  r.remoteControl = true;
  EXPECT_TRUE(base.overlaying(r).rigAllowRemote);
}

TEST(LaunchSettings, ReadsStoredSettingsWithTheirDefaults) {
  test::TempDir dir;
  UserDefaults defaults(dir.path());
  const StoredRigSettings rig{"box", 9000, false, ""};
  LaunchSettings expected;
  expected.rigName = "box";
  expected.stemFolder = "/home/ann/Music/Pellion Stems";
  EXPECT_EQ(readLaunchSettings(defaults, rig, "/home/ann", std::nullopt), expected);

  defaults.set("keyboardSound", false);
  defaults.set("guideLevel", 3.5);
  defaults.set("midiDestination", 17);
  defaults.set("displayTheme", 4);  // wrong type reads as absent
  defaults.set("stemFolder", "/stems");
  const auto read = readLaunchSettings(defaults, rig, "/home/ann", std::string("1"));
  EXPECT_FALSE(read.keyboardSound);
  EXPECT_EQ(read.guideLevelDb, 3.5);
  EXPECT_EQ(read.midiDestinationID, 17);
  EXPECT_EQ(read.displayTheme, "dark");
  EXPECT_EQ(read.stemFolder, "/stems");
  EXPECT_TRUE(read.autoplay);
  for (const char* value : {"true", "yes", "", " 1"})
    EXPECT_FALSE(readLaunchSettings(defaults, rig, "/h", std::string(value)).autoplay) << value;
}

TEST(DisplayTheme, NamedNeverFails) {
  EXPECT_EQ(displayTheme::named("system"), DisplayTheme::system);
  EXPECT_EQ(displayTheme::named("Dark"), DisplayTheme::dark);
  EXPECT_EQ(displayTheme::named(""), DisplayTheme::dark);
  EXPECT_EQ(displayTheme::fromRawValue("Dark"), std::nullopt);
  EXPECT_STREQ(displayTheme::title(DisplayTheme::system), "Follow the system");
}

}  // namespace tavrin
