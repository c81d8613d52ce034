#include "TavrinCore/shell/AppRig.h"

#include "TavrinCore/shell/CommandHub.h"

namespace tavrin::app {

void AppRig::launchIfNeeded(const std::shared_ptr<MultitrackEngine>& target) {
  if (launched || !target) return;
  launched = true;
  engine = target;
  if (launchSteps != nullptr) launchSteps->run(*target, hub_);
  hub_.openQueuedFiles();
}

}  // namespace tavrin::app
