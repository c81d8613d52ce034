#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/midi/MIDINoteEvent.h"

namespace tavrin {

class KeyboardSynth;
class MainQueue;
class MIDINoteInput;
class MIDISystem;
class MultitrackEngine;

namespace app {

class CommandHub;

// The launch steps over the engine (devices, MIDI, the stored show, the rig
// link) as the application wires them; the rig controller runs them once.
class LaunchSteps {
 public:
  virtual ~LaunchSteps() = default;
  virtual void run(MultitrackEngine& engine, CommandHub& hub) = 0;
};

// The rig controller as far as the main window's content needs it: the
// engine it drives, the one launch and the chord keyboard. Made after the
// engine and gone before it (the chord input's handler plays the engine's
// keyboard sound). Main thread only.
class AppRig {
 public:
  using NoteBatch = std::vector<MIDINoteEvent>;

  AppRig(CommandHub& hub, MainQueue& queue, MIDISystem& midi);
  ~AppRig();
  AppRig(const AppRig&) = delete;
  AppRig& operator=(const AppRig&) = delete;

  // Runs the launch once: the launch steps (when installed), then the files
  // still queued at the hub. Later calls do nothing.
  void launchIfNeeded(const std::shared_ptr<MultitrackEngine>& engine);

  // The chord keyboard: 0 none, -1 every source, else a source's MIDI unique
  // id. The input is made on first use (with the engine's keyboard sound of
  // that moment) and kept; answers what it connected, none when nothing.
  std::optional<std::string> setChordInput(int32_t source);

  std::weak_ptr<MultitrackEngine> engine;
  bool launched = false;
  LaunchSteps* launchSteps = nullptr;
  std::optional<std::string> chordSourceName;
  // Switches the song editor's playhead following; installed by the content.
  std::function<void(bool)> editorFollow;
  // The song editor's chord recorder: told the source's name, and handed each
  // batch of notes on the main queue. Unset while there is no editor.
  std::function<void(const std::optional<std::string>&)> chordSourceChanged;
  std::function<void(const NoteBatch&)> recordChordNotes;

 private:
  CommandHub& hub_;
  MainQueue& queue_;
  MIDISystem& midi_;
  std::unique_ptr<MIDINoteInput> chordInput_;
  // What a batch queued for the recorder checks before it runs.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
}  // namespace tavrin
