#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/commands/CommandDispatcher.h"
#include "TavrinCore/commands/CommandStateCache.h"
#include "TavrinCore/commands/CommandTable.h"
#include "TavrinCore/platform/MainQueue.h"

namespace tavrin {

class MultitrackEngine;

namespace app {

class AppRig;

// What the hub shows and asks through the interface: an informational alert
// with one "OK" button, and a warning question with two buttons. The
// application routes both through its dialogs; tests answer them.
class HubPrompts {
 public:
  virtual ~HubPrompts() = default;
  virtual void notice(const std::string& message, const std::string& informative) = 0;
  // Answers true for the first button.
  virtual bool ask(const std::string& message, const std::string& informative,
                   const std::string& confirm, const std::string& cancel) = 0;
};

// The window system's side of the main menu: installing a bar built from a
// table, and whether the installed bar is still the application's.
class MenuHost {
 public:
  virtual ~MenuHost() = default;
  virtual void installBar(const CommandTable& table,
                          std::shared_ptr<CommandDispatcher> dispatcher) = 0;
  // Whether the bar this host installed is still the main menu with all its
  // top-level menus.
  virtual bool barIntact() const = 0;
};

// The show-file commands as far as the hub needs them. Opening throws Error
// with the reader's own message when a file does not read.
class ShowFileCommands {
 public:
  virtual ~ShowFileCommands() = default;
  virtual void open(const std::filesystem::path& file) = 0;
  // The unsaved-changes prompt: true when the application may go on.
  virtual bool settleUnsavedChanges() = 0;
};

// The performance (stage) mode switch and its quit question.
class PerformanceSwitch {
 public:
  bool on = false;
};

// The one command hub of the application: its dispatcher and state cache, the
// main menu, files handed over by the system or later launches, and the quit
// gate. Main thread only.
class CommandHub {
 public:
  CommandHub(MainQueue& queue, HubPrompts& prompts, ShowFileCommands& showFiles);
  ~CommandHub();
  CommandHub(const CommandHub&) = delete;
  CommandHub& operator=(const CommandHub&) = delete;

  // Builds and installs the main menu from the dispatcher's table.
  void start(MenuHost& menus);
  // Installs a table: the dispatcher's and the current one; the menu is
  // rebuilt (on the main queue) only when the commands' keys changed.
  void installTable(CommandTable table);
  // Puts the main menu back when something else took its place.
  void noteBecameActive(const std::string& reason);

  // Files handed over: queued until the launch has run, opened at once after.
  void openFiles(const std::vector<std::filesystem::path>& files);
  // Takes the first show file out of the queue; none leaves it as it was.
  std::optional<std::filesystem::path> takePendingShow();
  // Marks the launch as run and opens what is still queued.
  void openQueuedFiles();

  void showNotice(const std::string& informative, const std::string& message);

  // Binds the transport commands to the engine; the engine is held weakly.
  void attach(const std::shared_ptr<MultitrackEngine>& engine);
  // Answers whether the application may quit now.
  bool confirmQuitOnStage();

  std::shared_ptr<CommandDispatcher> commands;
  std::unique_ptr<CommandStateCache> stateCache;
  std::weak_ptr<AppRig> rig;
  std::vector<std::filesystem::path> pendingDocuments;
  bool isLaunched = false;
  bool drainingLaunchDocuments = false;
  PerformanceSwitch performance;
  // Lines the hub logs (documents left out): the engine log once attached.
  std::function<void(const std::string&)> log;

 private:
  CommandState makeCommandState() const;
  void open(const std::vector<std::filesystem::path>& files);

  MainQueue& queue_;
  HubPrompts& prompts_;
  ShowFileCommands& showFiles_;
  MenuHost* menus_ = nullptr;
  std::weak_ptr<MultitrackEngine> engine_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
}  // namespace tavrin
