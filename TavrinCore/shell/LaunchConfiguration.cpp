#include "TavrinCore/shell/LaunchConfiguration.h"

#include <filesystem>
#include <system_error>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/setlist/Setlist.h"
#include "TavrinCore/setlist/SetlistFile.h"
#include "TavrinCore/shell/Texts.h"
#include "TavrinCore/showfiles/ShowFiles.h"

namespace tavrin::LaunchConfiguration {

namespace {

// The setlist file a path stands for: the folder's chosen file, the file the
// show-file rules pick beside it, or the path itself.
std::filesystem::path setlistFile(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    return ShowFiles::setlistFileChoice(path).chosen.value_or(path);
  return ShowFiles::setlistFileChoiceFor(path).chosen.value_or(path);
}

std::optional<Setlist> readable(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  try {
    return SetlistFile::load(setlistFile(path));
  } catch (const Error&) {
    return std::nullopt;  // the plan opens it again and logs the reader's message
  }
}

}  // namespace

std::optional<std::string> takePendingShow(std::vector<std::string>& queuedFiles) {
  for (auto it = queuedFiles.begin(); it != queuedFiles.end(); ++it) {
    const std::filesystem::path path(*it);
    std::error_code error;
    const bool show =
        ShowFiles::isSetlistFile(path) ||
        (std::filesystem::is_directory(path, error) && ShowFiles::setlistFileChoice(path).chosen);
    if (!show || !readable(path)) continue;
    std::string taken = *it;
    queuedFiles.erase(it);
    return taken;
  }
  return std::nullopt;
}

LaunchSettings build(const Inputs& inputs, std::vector<std::string>& queuedFiles) {
  LaunchSettings settings =
      readLaunchSettings(*inputs.defaults, inputs.rig, inputs.homeFolder, inputs.autoplayVariable);
  if (auto pending = takePendingShow(queuedFiles)) {
    // A show handed over at launch opens in place of the last one, even with
    // reopening switched off.
    settings.setlistPath = *pending;
    settings.reopenLastSetlist = true;
  } else if (!settings.reopenLastSetlist) {
    return settings;
  }
  if (settings.setlistPath.empty()) return settings;
  const auto setlist = readable(settings.setlistPath);
  if (!setlist || !setlist->rig) return settings;
  return settings.overlaying(
      RigResolution::resolve(*setlist->rig, inputs.inventory, texts::shell::kShowRigLabel));
}

}  // namespace tavrin::LaunchConfiguration
