// tavrin-commands: prints the command table, the menu bar for a state, or
// the key commands by group.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "TavrinCore/commands/CommandListing.h"
#include "TavrinCore/commands/Texts.h"
#include "TavrinCore/platform/Error.h"

int main(int argc, char** argv) {
  using namespace tavrin;
  namespace t = texts::commands;
  std::string_view mode = argc > 1 ? argv[1] : "";
  const CommandTable& table = CommandTable::current();
  if (mode == "--table" && argc == 2) {
    std::fputs(CommandListing::table(table).c_str(), stdout);
    return 0;
  }
  if (mode == "--key-commands" && argc == 2) {
    std::fputs(CommandListing::keyCommands(table).c_str(), stdout);
    return 0;
  }
  if (mode == "--menus" && (argc == 2 || (argc == 4 && std::string_view(argv[2]) == "--state"))) {
    CommandState state;
    if (argc == 4) {
      try {
        // Only a regular file: a FIFO or device would block or never end.
        std::error_code error;
        if (!std::filesystem::is_regular_file(argv[3], error)) throw Error(t::kStateCannotOpen);
        std::ifstream file(argv[3], std::ios::binary);
        if (!file) throw Error(t::kStateCannotOpen);
        std::ostringstream text;
        // A state file is a few lines; a larger one is not a state file.
        text << file.rdbuf();
        if (text.str().size() > 1'000'000) throw Error(t::kStateTooLarge);
        state = CommandListing::stateFromJson(text.str());
      } catch (const std::exception& e) {
        fmt::print(stderr, t::kStateUnreadable, argv[3], e.what());
        return 1;
      }
    }
    std::fputs(CommandListing::menus(table, state).c_str(), stdout);
    return 0;
  }
  std::fputs(t::kUsage, stderr);
  return 2;
}
