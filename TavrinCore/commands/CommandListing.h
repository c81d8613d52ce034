#pragma once

#include <string>
#include <string_view>

#include "TavrinCore/commands/CommandState.h"
#include "TavrinCore/commands/CommandTable.h"

namespace tavrin {

// Plain-text listings of the command table, for people and for comparing
// against hand-written expectations.
namespace CommandListing {

// One line per row: id, title, category, key, menu place, menu titles,
// argument, contexts, rules, flags, actions and symbol, separated by " | ".
std::string table(const CommandTable& table);
// The menu bar as a person sees it in the given state: titles, keys, check
// and radio marks, disabled items, submenus, headers, separators and the
// anchors of dynamic lists.
std::string menus(const CommandTable& table, const CommandState& state);
// The key commands by group, in menu order.
std::string keyCommands(const CommandTable& table);

// The actions this platform's windows and application carry out; an action
// outside it has no receiver here.
bool platformImplementsAction(std::string_view action);

// Reads a state from a JSON object naming fields of the command state
// (Booleans, integers, "layoutName"); other keys are refused. Throws
// tavrin::Error on text that is not such an object.
CommandState stateFromJson(std::string_view text);

}  // namespace CommandListing
}  // namespace tavrin
