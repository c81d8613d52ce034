#pragma once

#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/players/Player.h"

// Launching a screen in rehearsal from the command line ("--player Bass").
namespace tavrin::RehearsalArguments {

// The value of an option ("--player"), given as the next argument or after
// "="; blanks and tabs trimmed; nothing when absent or empty.
std::optional<std::string> value(const std::string& option,
                                 const std::vector<std::string>& arguments);
// The first player whose name, else whose instrument, equals the text
// (trimmed, case folded).
std::optional<Player> player(const std::string& text, const std::vector<Player>& players);

}  // namespace tavrin::RehearsalArguments
