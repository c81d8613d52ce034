#include "Tavrin/Shell.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "Tavrin/Dialogs.h"
#include "Tavrin/SafeStart.h"
#include "Tavrin/Texts.h"
#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/TempBase.h"

namespace tavrin::app {

namespace T = texts::app;

namespace {

std::filesystem::path workingFolder() {
  std::error_code error;
  auto here = std::filesystem::current_path(error);
  return error ? std::filesystem::path("/") : here;
}

}  // namespace

Shell::Shell(const std::vector<std::string>& arguments)
    : arguments_(LaunchArguments::parse(arguments, workingFolder())),
      safeStart_(PluginSafeStart::standardMarker()) {
  for (const auto& unknown : arguments_.unknown)
    std::fprintf(stderr, "%s\n", fmt::format(fmt::runtime(T::kUnknownOption), unknown).c_str());
}

Shell::~Shell() = default;

std::optional<int> Shell::claimInstance() {
  std::filesystem::path folder;
  try {
    folder = privateTempBase();
  } catch (const Error& error) {
    // Without a private folder there is no safe socket: run alone.
    std::fprintf(stderr, "%s\n", error.what());
    return arguments_.request.perform ? std::optional<int>(1) : std::nullopt;
  }
  instance_ = std::make_unique<SingleInstance>(folder);
  instance_->onRequest = [this](const InstanceRequest& r) { return handle(r); };
  const auto claim = instance_->claim(arguments_.request);
  switch (claim.outcome) {
    case SingleInstance::Outcome::serving:
      queuedFiles = arguments_.request.paths;
      return std::nullopt;
    case SingleInstance::Outcome::handedOver:
      return 0;
    case SingleInstance::Outcome::refused:
    case SingleInstance::Outcome::noInstance:
    case SingleInstance::Outcome::failed:
      std::fprintf(stderr, "%s\n", claim.message.c_str());
      return 1;
  }
  return 1;
}

bool Shell::handle(const InstanceRequest& request) {
  if (request.perform) {
    // Only the stage's commands run from outside; quitting, files and
    // editing stay with the person at this computer.
    if (!performableFromOutside(*request.perform) || !performCommand) return false;
    return performCommand(*request.perform);
  }
  if (openFiles)
    openFiles(request.paths);
  else
    queuedFiles.insert(queuedFiles.end(), request.paths.begin(), request.paths.end());
  return true;
}

bool Shell::beginSafeStart(MainQueue& queue, Dialogs& dialogs, const Log& log,
                           const std::optional<std::string>& selfTestVariable) {
  const auto lastRun = safeStart_.lastRun(selfTestVariable);
  TerminationWatch::Actions actions;
  const PluginSafeStart* marker = &safeStart_;
  actions.first = [marker] { marker->removeMarkerFile(); };
  actions.postQuit = [&queue] { queue.post([] { QApplication::quit(); }); };
  try {
    termination_ = std::make_unique<TerminationWatch>(std::move(actions));
  } catch (const Error& error) {
    if (log) log(error.message());
  }
  const bool selfTest = selfTestVariable == "1";
  if (selfTest || !SafeStart::shouldAsk(lastRun, arguments_.request.safeStart)) return false;
  if (SafeStart::askToLoadPlugins(lastRun, dialogs)) return false;
  if (log) log(PluginSafeStart::startedDryLine(lastRun));
  return true;
}

}  // namespace tavrin::app
