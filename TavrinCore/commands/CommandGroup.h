#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "TavrinCore/commands/CommandTable.h"

namespace tavrin {

// The sections of a key-command list: they follow the menu bar, each in menu
// order, with the commands in no menu after the placed ones.
enum class CommandGroup { file, edit, setlist, song, transport, band, view, slots, app, retired };

namespace CommandGroups {
const std::vector<CommandGroup>& allCases();
const char* rawValue(CommandGroup g);
std::string title(CommandGroup g);
std::optional<CommandGroup> fromRawValue(std::string_view raw);
CommandGroup of(const Command& command);

struct Section {
  CommandGroup group;
  std::vector<Command> commands;
};
std::vector<Section> ordered(const CommandTable& table);
}  // namespace CommandGroups

}  // namespace tavrin
