#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/commands/CommandState.h"
#include "TavrinCore/commands/CommandStateTypes.h"
#include "TavrinCore/commands/CommandVocabulary.h"

namespace tavrin {

using StateRule = std::function<bool(const CommandState&)>;
using ArgumentRule =
    std::function<bool(const CommandState&, const std::optional<CommandArgument>&)>;
using RemoteRule =
    std::function<std::optional<RemoteAction>(const std::optional<CommandArgument>&)>;

// The availability and check-mark rules of the command table: pure functions
// of the command state (and of the argument, or of a value fixed when the row
// is made). Rows name them; this is the one place that says what they mean.
namespace CommandRules {

bool songEditable(const CommandState& s);
bool outsideLists(const CommandState& s);

// A plain rule by its name; nothing for an unknown name.
std::optional<StateRule> named(std::string_view name);
std::optional<ArgumentRule> namedArgumentRule(std::string_view name);
std::optional<RemoteRule> namedRemote(std::string_view name);

// Families with a value fixed in the row.
StateRule partCountAtLeast(int64_t n);
StateRule keySlotUsed(int64_t slot);
StateRule syncInSourceIs(ChaseSource source);
StateRule quantizationIs(Quantization q);
StateRule panelShown(int panel);
StateRule inspectorUnfolded(InspectorSection section);
StateRule listPaneIs(ListPane pane);
StateRule bottomPaneIs(BottomPane pane);
StateRule snapIs(EditorSnap mode);
StateRule displayThemeIs(DisplayTheme theme);
StateRule layoutNamed(std::string name);

}  // namespace CommandRules
}  // namespace tavrin
