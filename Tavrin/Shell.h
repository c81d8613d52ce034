#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Tavrin/SingleInstance.h"
#include "TavrinCore/platform/TerminationWatch.h"
#include "TavrinCore/shell/LaunchArguments.h"
#include "TavrinCore/shell/PluginSafeStart.h"

namespace tavrin {
class MainQueue;
}

namespace tavrin::app {

class Dialogs;

// What runs around the application's start and end before the engine is
// there: the command line, the single instance, the crash-safe plug-in start
// and the termination signal. Main thread.
class Shell {
 public:
  using Log = std::function<void(const std::string&)>;

  // arguments: the command line without the program name (Qt's own options
  // already taken out).
  explicit Shell(const std::vector<std::string>& arguments);
  ~Shell();

  // Hands this launch over to a running instance, or becomes the instance.
  // Answers the exit status when this process should end now (0 after a
  // hand-over); prints why on standard error when it fails.
  std::optional<int> claimInstance();

  // Requests of later launches: files to open, a command to perform. Until
  // the launch has run, handed-over files wait in queuedFiles (this
  // launch's own paths are queued first, so the launch opens a given show in
  // place of the last one).
  std::function<void(const std::vector<std::string>&)> openFiles;
  std::function<bool(const std::string&)> performCommand;
  std::vector<std::string> queuedFiles;

  // The crash-safe start: reads the marker of the last run, asks when it
  // must, and watches for the termination signal (which removes the marker
  // and posts the orderly quit). Answers whether plug-ins stay off (a dry start).
  bool beginSafeStart(MainQueue& queue, Dialogs& dialogs, const Log& log,
                      const std::optional<std::string>& selfTestVariable);

  PluginSafeStart& safeStart() { return safeStart_; }
  const LaunchArguments& arguments() const { return arguments_; }

 private:
  bool handle(const InstanceRequest& request);

  LaunchArguments arguments_;
  std::unique_ptr<SingleInstance> instance_;
  PluginSafeStart safeStart_;
  std::unique_ptr<TerminationWatch> termination_;
};

}  // namespace tavrin::app
