#pragma once

#include <memory>

#include "TavrinCore/engine/EngineContext.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/shell/AppRig.h"

namespace tavrin {

class MultitrackEngine;

namespace app {

class CommandHub;

// The main window's content without its widgets: the long-lived models it
// makes (the engine, then the rig controller) and what it does when first
// shown. Main thread only.
class ContentView {
 public:
  ContentView(const HostClock& clock, MainQueue& queue, CommandHub& hub,
              EngineOptions options = {});
  ~ContentView();
  ContentView(const ContentView&) = delete;
  ContentView& operator=(const ContentView&) = delete;

  // The first showing: attaches the hub to the engine, then the launch. Once.
  void appear();

  const std::shared_ptr<MultitrackEngine>& engine() const { return engine_; }
  const std::shared_ptr<AppRig>& rig() const { return rig_; }

 private:
  CommandHub& hub_;
  std::shared_ptr<MultitrackEngine> engine_;
  std::shared_ptr<AppRig> rig_;
  bool appeared_ = false;
};

}  // namespace app
}  // namespace tavrin
