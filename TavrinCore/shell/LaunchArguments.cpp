#include "TavrinCore/shell/LaunchArguments.h"

#include <system_error>

#include "TavrinCore/commands/CommandTable.h"
#include "TavrinCore/showfiles/ShowFiles.h"

namespace tavrin {

namespace {

std::string absolutePath(const std::string& argument, const std::filesystem::path& workingFolder) {
  std::filesystem::path path(argument);
  if (path.is_relative()) path = workingFolder / path;
  path = path.lexically_normal();
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    if (auto chosen = ShowFiles::setlistFileChoice(path).chosen) return chosen->string();
  }
  std::string text = path.string();
  // "show/" normalises to "show/": a trailing separator names nothing more.
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

LaunchArguments LaunchArguments::parse(const std::vector<std::string>& arguments,
                                       const std::filesystem::path& workingFolder) {
  LaunchArguments out;
  bool optionsEnd = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (!optionsEnd && a == "--") {
      optionsEnd = true;
    } else if (!optionsEnd && a == "--safe-start") {
      out.request.safeStart = true;
    } else if (!optionsEnd && a == "--version") {
      out.version = true;
    } else if (!optionsEnd && a == "--perform") {
      if (i + 1 < arguments.size()) {
        out.request.perform = arguments[++i];
      } else {
        out.unknown.push_back(a);
      }
    } else if (!optionsEnd && a.rfind("--perform=", 0) == 0) {
      out.request.perform = a.substr(10);
    } else if (!optionsEnd && a.size() > 1 && a.front() == '-') {
      out.unknown.push_back(a);
    } else if (!a.empty()) {
      out.request.paths.push_back(absolutePath(a, workingFolder));
    }
  }
  return out;
}

bool performableFromOutside(const std::string& commandID) {
  const Command* command = CommandTable::current()[CommandID(commandID)];
  if (!command) return false;
  switch (command->category) {
    case CommandCategory::transport:
    case CommandCategory::setlist:
    case CommandCategory::mode:
    case CommandCategory::slots:
      return true;
    default:
      return false;
  }
}

}  // namespace tavrin
