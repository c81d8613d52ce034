#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/commands/CommandState.h"

namespace tavrin {

class UserDefaults;

// The engine as the command state reads it. The engine fills the fields it
// owns (what is loaded, what plays, the modes, the show's settings).
class CommandStateEngineSource {
 public:
  virtual ~CommandStateEngineSource() = default;
  virtual void fillEngineFields(CommandState& state) const = 0;
};

// The places a command state is built from. Each is optional: a missing
// source (no engine, no editor, no panes yet) leaves its fields at their
// defaults.
struct CommandStateSources {
  const CommandStateEngineSource* engine = nullptr;
  const UserDefaults* settings = nullptr;
  // Fields that are always filled: help pane, hub lists, dispatcher, panes,
  // stage mode, layout name and the other lists' summaries.
  std::function<void(CommandState&)> always;
  std::function<void(CommandState&)> bottomPane;
  std::function<void(CommandState&)> editor;
  std::function<void(CommandState&)> setlistSelection;
  std::function<void(CommandState&)> playersSelection;
  std::function<void(CommandState&)> librarySelection;
  // The setlist list was the last place the user selected something, and its
  // selection has a primary entry.
  std::function<bool()> setlistOwnsPrimarySelection;
};

// Builds a state in the order whose later steps overwrite earlier ones:
// engine, stored settings and the always-filled fields, bottom pane, editor,
// the selection controllers, and last the setlist's claim on renaming.
CommandState buildCommandState(const CommandStateSources& sources);

}  // namespace tavrin
