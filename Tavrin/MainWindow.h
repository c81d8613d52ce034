#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <string>

#include "EditorUI/commands/KeyHost.h"
#include "Tavrin/Dialogs.h"
#include "TavrinCore/shell/CommandHub.h"

class QSessionManager;

namespace tavrin {
class HostClock;
class MainQueue;
}  // namespace tavrin

namespace tavrin::editorui {
class BridgedMenuBar;
}

namespace tavrin::app {

// The hub's alerts through the application's dialogs.
class DialogPrompts : public HubPrompts {
 public:
  void notice(const std::string& message, const std::string& informative) override;
  bool ask(const std::string& message, const std::string& informative, const std::string& confirm,
           const std::string& cancel) override;
};

// The one main window: never smaller than 1280 × 760, titled with the
// application's name, holding the menu bar built from the hub's table and the
// key host that turns keys into the hub's commands. Every way out (closing
// the window, "app.quit", the session ending) passes the hub's quit gate;
// closing the window asks to quit, as nothing brings a hidden window back
// here. Main thread only.
class MainWindow : public QMainWindow, public MenuHost {
 public:
  static constexpr int minimumWidth = 1280;
  static constexpr int minimumHeight = 760;

  MainWindow(CommandHub& hub, const HostClock& clock, MainQueue& queue);
  ~MainWindow() override;

  void installBar(const CommandTable& table,
                  std::shared_ptr<CommandDispatcher> dispatcher) override;
  bool barIntact() const override;

  // Asks the gate once; after a yes every later close passes without asking.
  bool approveQuit();
  // Quits without asking (the termination signal: the system is going down).
  void quitNow();

  editorui::CommandKeyHost& keyHost() { return *keyHost_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void sessionEnding(QSessionManager& manager);

  CommandHub& hub_;
  editorui::QtResponderChain responders_;
  std::unique_ptr<editorui::CommandKeyHost> keyHost_;
  QPointer<editorui::BridgedMenuBar> bar_;
  int barMenus_ = 0;
  bool quitApproved_ = false;
};

}  // namespace tavrin::app
