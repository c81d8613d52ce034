#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EditorUI/commands/Menus.h"
#include "Tavrin/Dialogs.h"
#include "Tavrin/MainWindow.h"
#include "Tavrin/PluginFolderWatcher.h"
#include "Tavrin/Shell.h"
#include "TavrinCore/engine/MultitrackEngine.h"
#include "TavrinCore/platform/AppName.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/Lv2Host.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/platform/TerminationWatch.h"
#include "TavrinCore/shell/CommandHub.h"
#include "TavrinCore/shell/ContentView.h"
#include "TavrinCore/shell/EngineShowFiles.h"
#include "TavrinCore/shell/InstalledPlugins.h"
#include "TavrinCore/shell/SelfTestRun.h"

namespace {

std::vector<std::filesystem::path> pathsOf(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so the termination signal reaches only its watch.
  tavrin::TerminationWatch::blockInThisThread();
  QApplication app(argc, argv);
  QApplication::setApplicationName(tavrin::AppName::mac);
  QApplication::setApplicationVersion(TAVRIN_VERSION);
  // Closing the main window is quitting, through the quit gate only.
  QApplication::setQuitOnLastWindowClosed(false);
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

  tavrin::app::DialogPrompts prompts;
  tavrin::app::EngineShowFiles showFiles;
  tavrin::app::CommandHub hub(queue, prompts, showFiles);
  tavrin::app::MainWindow window(hub, clock, queue);
  hub.start(window);

  // Files of this launch and of later ones go to the hub, which keeps them
  // until the launch has run.
  hub.openFiles(pathsOf(shell.queuedFiles));
  shell.queuedFiles.clear();
  shell.openFiles = [&hub](const std::vector<std::string>& paths) {
    hub.openFiles(pathsOf(paths));
  };
  shell.performCommand = [&hub](const std::string& id) {
    return hub.commands->perform(tavrin::CommandID(id), std::nullopt,
                                 tavrin::CommandDispatcher::Route::midi);
  };
  shell.orderlyQuit = [&window] { window.quitNow(); };
  auto log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  const char* selfTest = std::getenv("TAVRIN_SELFTEST");
  shell.beginSafeStart(queue, tavrin::app::Dialogs::shared(), log,
                       selfTest ? std::optional<std::string>(selfTest) : std::nullopt);
  QObject::connect(&app, &QCoreApplication::aboutToQuit,
                   [&shell] { shell.safeStart().clearMarker(); });

  // The plug-in menus ask here; the LV2 folders are watched from the first ask.
  tavrin::app::InstalledPlugins plugins(queue);
  std::unique_ptr<tavrin::app::PluginFolderWatcher> pluginFolders;
  plugins.startWatching = [&plugins, &pluginFolders] {
    pluginFolders = std::make_unique<tavrin::app::PluginFolderWatcher>(
        plugins, tavrin::app::InstalledPlugins::folders(tavrin::lv2::systemSearchPath()));
  };

  int result = 0;
  {
    tavrin::app::ContentView content(clock, queue, hub);
    showFiles.engine = content.engine();
    window.show();
    content.appear();
    // A self-test run plays, measures, prints the log and quits by itself.
    std::unique_ptr<tavrin::app::SelfTestRun> selfTestRun;
    if (selfTest && std::strcmp(selfTest, "1") == 0) {
      auto environment = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
      };
      auto hooks = tavrin::app::SelfTestRun::engineHooks(content.engine());
      hooks.print = [](const std::string& text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
      };
      hooks.exit = [&window](int) { window.quitNow(); };
      selfTestRun = std::make_unique<tavrin::app::SelfTestRun>(
          queue, tavrin::SelfTest::read(environment), std::move(hooks),
          tavrin::app::SelfTestRun::seed(environment, std::time(nullptr)));
      selfTestRun->start();
    }
    result = app.exec();
  }
  tavrin::editorui::MenuBridge::shared.reset();
  return result;
}
