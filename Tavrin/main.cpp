#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EditorUI/commands/KeyHost.h"
#include "EditorUI/commands/Menus.h"
#include "Tavrin/Dialogs.h"
#include "Tavrin/Shell.h"
#include "TavrinCore/commands/CommandDispatcher.h"
#include "TavrinCore/platform/AppName.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/TerminationWatch.h"

int main(int argc, char** argv) {
  // Before any thread starts, so the termination signal reaches only its watch.
  tavrin::TerminationWatch::blockInThisThread();
  QApplication app(argc, argv);
  QApplication::setApplicationName(tavrin::AppName::mac);
  QApplication::setApplicationVersion(TAVRIN_VERSION);
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s %s\n", tavrin::AppName::mac, TAVRIN_VERSION);
      return 0;
    }
  }
  tavrin::app::Shell shell(std::vector<std::string>(argv + 1, argv + argc));
  if (auto status = shell.claimInstance()) return *status;
  tavrin::SystemHostClock clock;
  tavrin::MainQueue queue(clock);
  // The main queue runs on Qt's event loop.
  QTimer pump;
  QObject::connect(&pump, &QTimer::timeout, [&queue] { queue.runDue(); });
  pump.start(5);

  QMainWindow window;
  window.setWindowTitle(tavrin::AppName::mac);
  window.resize(1280, 800);

  auto dispatcher = std::make_shared<tavrin::CommandDispatcher>(tavrin::CommandTable::current());
  tavrin::editorui::QtResponderChain responders(&window);
  dispatcher->responderChain = &responders;
  auto state = std::make_shared<const tavrin::CommandState>();
  dispatcher->state = [state] { return state; };

  window.setMenuBar(
      tavrin::editorui::MainMenuBuilder::build(dispatcher->table(), dispatcher, &window));
  tavrin::editorui::CommandKeyHost keyHost(&window, dispatcher, clock, queue);
  shell.performCommand = [dispatcher](const std::string& id) {
    return dispatcher->perform(tavrin::CommandID(id), std::nullopt,
                               tavrin::CommandDispatcher::Route::midi);
  };
  auto log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  const char* selfTest = std::getenv("TAVRIN_SELFTEST");
  shell.beginSafeStart(queue, tavrin::app::Dialogs::shared(), log,
                       selfTest ? std::optional<std::string>(selfTest) : std::nullopt);
  QObject::connect(&app, &QCoreApplication::aboutToQuit,
                   [&shell] { shell.safeStart().clearMarker(); });
  window.show();
  int result = app.exec();
  tavrin::editorui::MenuBridge::shared.reset();
  return result;
}
