#include "TavrinCore/shell/ContentView.h"

#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/shell/CommandHub.h"

namespace tavrin::app {

ContentView::ContentView(const HostClock& clock, MainQueue& queue, CommandHub& hub,
                         EngineOptions options)
    : hub_(hub) {
  MIDISystem& midi = options.midi ? *options.midi : MIDISystem::shared();
  engine_ = MultitrackEngine::create(clock, queue, std::move(options));
  rig_ = std::make_shared<AppRig>(hub, queue, midi);
  rig_->engine = engine_;
  hub_.rig = rig_;
}

ContentView::~ContentView() {
  // The hub outlives the content: nothing it keeps may reach this engine.
  hub_.log = nullptr;
  // The rig controller's chord input plays the engine's keyboard sound: it
  // goes first.
  rig_.reset();
}

void ContentView::appear() {
  if (appeared_) return;
  appeared_ = true;
  hub_.attach(engine_);
  rig_->launchIfNeeded(engine_);
}

}  // namespace tavrin::app
