#pragma once

#include <functional>
#include <memory>

namespace tavrin {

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
// engine it drives and the one launch. Main thread only.
class AppRig {
 public:
  explicit AppRig(CommandHub& hub) : hub_(hub) {}

  // Runs the launch once: the launch steps (when installed), then the files
  // still queued at the hub. Later calls do nothing.
  void launchIfNeeded(const std::shared_ptr<MultitrackEngine>& engine);

  std::weak_ptr<MultitrackEngine> engine;
  bool launched = false;
  LaunchSteps* launchSteps = nullptr;
  // Switches the song editor's playhead following; installed by the content.
  std::function<void(bool)> editorFollow;

 private:
  CommandHub& hub_;
};

}  // namespace app
}  // namespace tavrin
