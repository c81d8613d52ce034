#include <gtest/gtest.h>

#include "TavrinCore/midi/MIDINoteInput.h"
#include "shell/HubRig.h"
#include "support/RealtimeGuard.h"

namespace tavrin {
namespace {

// The chord keyboard: its notes reach the engine's keyboard sound on the
// MIDI thread and the chord recorder on the main queue; source 0 disconnects
// and keeps the input.
TEST(ChordInput, NotesReachTheKeyboardSoundAtOnceAndTheRecorderOnTheMainQueue) {
  test::HubRig rig;
  rig.midi.addDevice("Keys", {"Keys MIDI 1"}, {});
  rig.showWindow();
  app::AppRig& appRig = *rig.content->rig();
  std::vector<std::optional<std::string>> names;
  std::vector<MIDINoteEvent> recorded;
  appRig.chordSourceChanged = [&](const auto& name) { names.push_back(name); };
  appRig.recordChordNotes = [&](const auto& batch) {
    recorded.insert(recorded.end(), batch.begin(), batch.end());
  };

  EXPECT_EQ(appRig.setChordInput(0), std::nullopt) << "no input is made for no source";
  const auto keysID = MIDISystem::stableID("Keys", "Keys MIDI 1");
  EXPECT_EQ(appRig.setChordInput(keysID), "Keys MIDI 1");
  EXPECT_EQ(appRig.chordSourceName, "Keys MIDI 1");

  rig.engine().graph().startEngine();
  rig.engine().renderer().keyboard.gain.store(1.0f);  // the keyboard sound on
  rig.midi.play(rig.midi.endpointNamed("Keys", "Keys MIDI 1"), {0x90, 0x3C, 0x64});
  EXPECT_TRUE(recorded.empty()) << "the recorder hears it on the main queue";
  test::BlockRunner runner(*rig.engine().graph().audioGraph(), 2);
  std::vector<float> out;
  runner.run(512, out);
  EXPECT_EQ(test::takeRealtimeViolations().total(), 0);
  EXPECT_EQ(rig.engine().renderer().keyboard.notesPlayed.load(), 1);
  rig.queue.runDue();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0].note, 60);

  EXPECT_EQ(appRig.setChordInput(0), std::nullopt);
  rig.midi.play(rig.midi.endpointNamed("Keys", "Keys MIDI 1"), {0x90, 0x40, 0x64});
  rig.queue.runDue();
  EXPECT_EQ(recorded.size(), 1u);
  EXPECT_EQ(names,
            (std::vector<std::optional<std::string>>{std::nullopt, "Keys MIDI 1", std::nullopt}));
}

}  // namespace
}  // namespace tavrin
