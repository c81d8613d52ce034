#include <gtest/gtest.h>

#include "TavrinCore/rig/RigResolution.h"

namespace tavrin {

namespace {

struct RecordingApplier : RigApplier {
  std::vector<std::string> calls;
  std::optional<std::optional<OutputRouting>> guide;
  void setClickRouting(const OutputRouting&) override { calls.push_back("click"); }
  void setGuideRouting(const std::optional<OutputRouting>& routing) override {
    guide = routing;
    calls.push_back("guide");
  }
  void setMasterVolumes(const std::map<int64_t, double>&) override { calls.push_back("master"); }
  void setMIDISyncDestination(int64_t id) override {
    calls.push_back("sync " + std::to_string(id));
  }
  void setMIDIActionsDestination(int64_t id, const std::string& name) override {
    calls.push_back("actions " + std::to_string(id) + " " + name);
  }
  void setMTCSource(int64_t id) override { calls.push_back("mtc " + std::to_string(id)); }
  void setRigLink(const std::optional<std::string>&, const std::optional<int64_t>& port,
                  const std::optional<bool>&) override {
    calls.push_back("link " + (port ? std::to_string(*port) : std::string("-")));
  }
  void setQuantization(const Quantization&) override { calls.push_back("quantize"); }
};

const RigInventory kInventory{{{9, "Desk MIDI"}, {12, "Synth"}}, {{4, "MTC In"}}};

}  // namespace

TEST(RigResolution, EmptyRigResolvesToNothing) {
  const auto r = RigResolution::resolve({}, kInventory, "Show rig");
  EXPECT_EQ(r, RigResolution{});
  RecordingApplier applier;
  std::vector<std::string> log;
  RigApplyPlan::run(r, applier, [&](const std::string& l) { log.push_back(l); });
  EXPECT_TRUE(applier.calls.empty());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(r.notice("Show"), std::nullopt);
}

TEST(RigResolution, ResolvesEveryStepWithItsLine) {
  SetlistRig rig;
  rig.clickOutput = SetlistRig::Channels{-1, 4};
  rig.guideOutput = SetlistRig::Channels{0, 0};
  rig.masterVolumes = std::vector<SetlistRig::PairVolume>{{0, -3.0}, {2, 1.5}};
  rig.midiSyncDestination = SetlistRig::MIDIPort{0, ""};
  rig.midiActionsDestination = SetlistRig::MIDIPort{7, "Synth"};
  rig.mtcSource = SetlistRig::MIDIPort{7, ""};
  rig.rigName = " Stage ";
  rig.rigPort = 9100;
  rig.remoteControl = false;
  rig.quantize = "beat";
  const auto r = RigResolution::resolve(rig, kInventory, "Show rig");
  EXPECT_EQ(r.clickRouting, OutputRouting::deviceChannels(0, 2));
  EXPECT_EQ(r.guideOutput, "click");
  EXPECT_EQ(r.midiDestinationID, 0);
  EXPECT_EQ(r.midiActionsDestinationID, 12);
  EXPECT_EQ(r.midiSourceID, 7);
  EXPECT_EQ(r.rigName, " Stage ");
  const std::vector<std::string> lines{
      "Show rig: click → out 1–2",
      "Show rig: spoken guide → with the click",
      "Show rig: master out 1–2 -3.0 dB · out 3–4 +1.5 dB",
      "Show rig: MIDI sync destination virtual source only",
      "Show rig: MIDI actions output Synth (found by its name)",
      "Show rig: MTC source id 7 not found — no MTC is followed",
      "Show rig: rig link “ Stage ”, UDP 9100, remote control off",
      "Show rig: quantize Beat",
  };
  EXPECT_EQ(r.lines, lines);
  EXPECT_EQ(r.missing,
            std::vector<std::string>{"The MTC source “id 7” is not on this computer — no MTC is "
                                     "followed."});
  EXPECT_EQ(*r.notice("Friday"),
            "The show “Friday” was set up with things this computer does not have:\n\n"
            "• The MTC source “id 7” is not on this computer — no MTC is followed.\n\n"
            "The setlist keeps its settings; Settings… changes them.");

  RecordingApplier applier;
  std::vector<std::string> log;
  RigApplyPlan::run(r, applier, [&](const std::string& l) { log.push_back(l); });
  EXPECT_EQ(log, lines);
  EXPECT_EQ(applier.calls,
            (std::vector<std::string>{"click", "guide", "master", "sync 0", "actions 12 Synth",
                                      "mtc 7", "link 9100", "quantize"}));
  ASSERT_TRUE(applier.guide);
  EXPECT_EQ(*applier.guide, std::nullopt);
}

TEST(RigResolution, PortsAreFoundByIdThenExactNameElsePinned) {
  struct Case {
    const char* name;
    SetlistRig::MIDIPort stored;
    int64_t id;
    std::string line;
    bool missing;
  };
  const Case cases[] = {
      {"by id names the stored name",
       {9, "Old name"},
       9,
       "R: MIDI sync destination Old name",
       false},
      {"by name",
       {7, "Desk MIDI"},
       9,
       "R: MIDI sync destination Desk MIDI (found by its name)",
       false},
      {"case differs",
       {7, "desk midi"},
       7,
       "R: MIDI sync destination desk midi not found — MTC and MIDI Clock go to Pellion's "
       "virtual source only",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetlistRig rig;
    rig.midiSyncDestination = c.stored;
    const auto r = RigResolution::resolve(rig, kInventory, "R");
    EXPECT_EQ(r.midiDestinationID, c.id);
    EXPECT_EQ(r.lines, std::vector<std::string>{c.line});
    EXPECT_EQ(r.missing.size(), c.missing ? 1u : 0u);
  }
}

TEST(RigResolution, OutOfRangeLinkValuesAreDropped) {
  for (int64_t port : {0, 70000}) {
    SetlistRig rig;
    rig.rigPort = port;
    rig.rigName = "   ";
    const auto r = RigResolution::resolve(rig, kInventory, "R");
    EXPECT_FALSE(r.rigPort);
    EXPECT_FALSE(r.rigName);
    EXPECT_TRUE(r.lines.empty());
    RecordingApplier applier;
    RigApplyPlan::run(r, applier, [](const std::string&) {});
    EXPECT_TRUE(applier.calls.empty());
  }
  SetlistRig rig;
  rig.masterVolumes = std::vector<SetlistRig::PairVolume>{};
  rig.quantize = "Bar";
  const auto r = RigResolution::resolve(rig, kInventory, "R");
  EXPECT_EQ(r.lines, std::vector<std::string>{"R: master every pair at 0 dB"});
  EXPECT_EQ(r.masterVolumes, (std::map<int64_t, double>{}));
  EXPECT_FALSE(r.quantization);
}

}  // namespace tavrin
