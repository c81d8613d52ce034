#pragma once

#include <string>

#include "TavrinCore/commands/CommandTable.h"

namespace tavrin {

class MappingResolution;

// How the key-command list names commands.
namespace MappingRows {

// A command's display title: its title, or, when it sits in a submenu whose
// last step its title does not already say (case ignored), that step, " ▸ "
// and the title ("Count-In ▸ Two Bars").
std::string title(const Command& command);

// The display title of a command id in a resolution's default table; the raw
// id when the table does not know it.
std::string commandTitle(const CommandID& id, const MappingResolution& resolution);

}  // namespace MappingRows

}  // namespace tavrin
