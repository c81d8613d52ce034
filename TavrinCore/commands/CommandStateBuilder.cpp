#include "TavrinCore/commands/CommandStateBuilder.h"

#include "TavrinCore/platform/UserDefaults.h"

namespace tavrin {

CommandState buildCommandState(const CommandStateSources& sources) {
  CommandState state;
  if (sources.engine) sources.engine->fillEngineFields(state);
  if (sources.settings) {
    state.stripCompact = sources.settings->boolean("setlistStripCompact").value_or(false);
    state.displayTheme = DisplayThemes::fromStored(sources.settings->string("displayTheme"));
    state.performanceKeys = performanceKeysFromStored(sources.settings->string("performanceKeys"));
  }
  if (sources.always) sources.always(state);
  if (sources.bottomPane) sources.bottomPane(state);
  if (sources.editor) {
    state.editorPresent = true;
    sources.editor(state);
  }
  if (sources.setlistSelection) sources.setlistSelection(state);
  if (sources.playersSelection) sources.playersSelection(state);
  if (sources.librarySelection) sources.librarySelection(state);
  if (sources.setlistOwnsPrimarySelection && sources.setlistOwnsPrimarySelection()) {
    state.selectedLaneRenamable = true;
  }
  return state;
}

}  // namespace tavrin
