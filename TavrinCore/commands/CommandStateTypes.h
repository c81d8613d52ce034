#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TavrinCore/rig/DisplayTheme.h"
#include "TavrinCore/rig/wire/RemoteAction.h"
#include "TavrinCore/song/LoopCount.h"
#include "TavrinCore/song/TempoMatch.h"
#include "TavrinCore/sync/ChaseSource.h"

namespace tavrin {

// Small value types that the command state and the rules read. They stand
// here until the panes, the editor and the engine that own them exist; their
// cases and texts are the ones those parts show.

enum class KeyFocus { lanes, headers, mixer, lists, setlist };

enum class ListPane { tempo, parts, actions, chords, lyrics, scores, players, library };
enum class InspectorSection { setlist, song, track, region };
enum class BottomPane { mixer, score, stage };
enum class PaneColumn { inspectors, lists, bottom };

namespace Panes {
const std::vector<ListPane>& listPanes();
const std::vector<InspectorSection>& inspectorSections();
const std::vector<BottomPane>& bottomPanes();
const char* name(ListPane p);
const char* title(ListPane p);
const char* name(InspectorSection s);
const char* name(BottomPane p);
const char* title(BottomPane p);
const char* title(PaneColumn c);
std::string commandID(ListPane p);
std::string commandID(InspectorSection s);
}  // namespace Panes

// One master row of the editor as the menus see it.
struct MasterRow {
  std::string key;
  std::string rowID;
  std::string title;
  bool isEmpty = false;
  bool hiddenByHand = false;
  bool shown = true;
  bool isSwitchable = true;
  bool operator==(const MasterRow&) const = default;
};

enum class EditorSnap { smart, off, bar, beat, eighth, sixteenth, thirtySecond, second, frame };
namespace EditorSnaps {
const std::vector<EditorSnap>& allCases();
const char* rawValue(EditorSnap s);
const char* label(EditorSnap s);
}  // namespace EditorSnaps

// The themes themselves belong to the launch settings (rig/DisplayTheme.h).
namespace DisplayThemes {
const std::vector<DisplayTheme>& allCases();
const char* rawValue(DisplayTheme t);
const char* label(DisplayTheme t);
// "light" and "system" read as such; any other text, or none, reads as dark.
DisplayTheme fromStored(const std::optional<std::string>& stored);
}  // namespace DisplayThemes

enum class PerformanceKeys { all, transportOnly };
// "transportOnly" reads as such; anything else as all.
PerformanceKeys performanceKeysFromStored(const std::optional<std::string>& stored);

namespace ChaseSources {
const std::vector<ChaseSource>& allCases();
const char* rawValue(ChaseSource s);
}  // namespace ChaseSources

// The retired editor tools: their command ids and titles stay in the table so
// that key-command files naming them still read.
struct RetiredTool {
  static const std::vector<std::pair<std::string, std::string>>& commands();
};

// The names of the window layouts that ship with the application.
struct ShippedLayouts {
  static const std::vector<std::string>& names();
  static bool isShipped(std::string_view name);
};

// A remote-control action of the rig that a command stands for is the rig's own
// `RemoteAction` (rig/wire/RemoteAction.h).

}  // namespace tavrin
