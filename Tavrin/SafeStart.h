#pragma once

#include <optional>
#include <string>

#include "TavrinCore/shell/PluginSafeStart.h"

namespace tavrin::app {

class Dialogs;

// The start-up offer to start without plug-ins: after a run that ended while
// plug-ins rendered (the marker), or when Shift is held at start (or
// --safe-start is given: not every platform tells whether Shift is down).
struct SafeStart {
  // Whether to ask at all. $TAVRIN_SELFTEST "1" has already dropped the marker.
  static bool shouldAsk(const std::optional<std::string>& lastRun, bool safeStartArgument);
  // Shift as the keyboard reports it now.
  static bool shiftHeld();
  // True when the user chose to load the plug-ins (Return); false for a dry
  // start (Escape).
  static bool askToLoadPlugins(const std::optional<std::string>& lastRun, Dialogs& dialogs);
};

}  // namespace tavrin::app
