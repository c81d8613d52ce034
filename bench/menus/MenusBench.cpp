// Building the menu bar, opening its menus and a key press through the key
// host, on the offscreen platform. Budgets are shares of a 16.7 ms frame.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>

#include <memory>
#include <vector>

#include "EditorUI/commands/KeyHost.h"
#include "EditorUI/commands/Menus.h"
#include "EditorUI/commands/QtKeys.h"

namespace {

using namespace tavrin;
using namespace tavrin::editorui;

QApplication& app() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

struct Rig {
  std::shared_ptr<CommandState> state = std::make_shared<CommandState>();
  std::shared_ptr<CommandDispatcher> dispatcher =
      std::make_shared<CommandDispatcher>(CommandTable::all());
  Rig() {
    app();
    state->hasSong = true;
    state->editorPresent = true;
    dispatcher->state = [this] { return std::shared_ptr<const CommandState>(state); };
    for (const auto& c : dispatcher->table().commands()) {
      if (!c.standardSelector) dispatcher->bind(c.id, [](const std::optional<CommandArgument>&) {});
    }
  }
};

void BM_BuildBar(benchmark::State& s) {
  Rig rig;
  for (auto _ : s) {
    std::unique_ptr<BridgedMenuBar> bar(
        MainMenuBuilder::build(rig.dispatcher->table(), rig.dispatcher));
    benchmark::DoNotOptimize(bar.get());
  }
  MenuBridge::shared.reset();
}
BENCHMARK(BM_BuildBar)->Unit(benchmark::kMicrosecond);

QMenu* menuTitled(QMenuBar& bar, const QString& title) {
  for (QAction* a : bar.actions())
    if (a->menu() && a->menu()->title() == title) return a->menu();
  return nullptr;
}

void BM_OpenSongMenu(benchmark::State& s) {
  Rig rig;
  std::unique_ptr<BridgedMenuBar> bar(
      MainMenuBuilder::build(rig.dispatcher->table(), rig.dispatcher));
  QMenu* song = menuTitled(*bar, QStringLiteral("Song"));
  // The menu and every submenu in it, as a walk through the menu opens them.
  std::vector<QMenu*> menus{song};
  for (size_t i = 0; i < menus.size(); ++i) {
    for (QAction* a : menus[i]->actions())
      if (a->menu()) menus.push_back(a->menu());
  }
  for (auto _ : s) {
    for (QMenu* m : menus) Q_EMIT m->aboutToShow();
  }
  MenuBridge::shared.reset();
}
BENCHMARK(BM_OpenSongMenu)->Unit(benchmark::kMicrosecond);

void BM_OpenRecent20(benchmark::State& s) {
  Rig rig;
  for (int i = 0; i < 20; ++i) {
    rig.state->recentDocuments.push_back("/home/band/Shows/Tour/song-" + std::to_string(i) +
                                         (i % 4 == 0 ? ".tvsetlist" : ".tavrinsong"));
  }
  MenuBridge bridge(rig.dispatcher);
  QMenu menu;
  bridge.registerDynamic(&menu, DynamicList::recent);
  bridge.watch(&menu);
  for (auto _ : s) Q_EMIT menu.aboutToShow();
}
BENCHMARK(BM_OpenRecent20)->Unit(benchmark::kMicrosecond);

// An unbound key, so both sides walk the whole table and perform nothing.
void BM_KeyThroughFilter(benchmark::State& s) {
  Rig rig;
  ManualHostClock clock;
  MainQueue queue(clock);
  QMainWindow window;
  auto* plain = new QWidget;
  plain->setFocusPolicy(Qt::StrongFocus);
  window.setCentralWidget(plain);
  window.show();
  QApplication::setActiveWindow(&window);
  CommandKeyHost host(&window, rig.dispatcher, clock, queue);
  plain->setFocus();
  // Space performs: checks that the filter reached the dispatcher.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QObject& probe = host;
  probe.eventFilter(plain, &space);
  if (rig.dispatcher->performCount() != 1) s.SkipWithError("the key host did not perform");
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
  // The filter as Qt calls it for the focus widget, without Qt's own delivery.
  QObject& filter = host;
  for (auto _ : s) {
    benchmark::DoNotOptimize(filter.eventFilter(plain, &press));
    queue.runDue();
  }
}
BENCHMARK(BM_KeyThroughFilter);

void BM_KeyVerdictDirect(benchmark::State& s) {
  Rig rig;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
  for (auto _ : s) {
    KeyEvent event = keyEventFromQt(press, 0.0);
    benchmark::DoNotOptimize(rig.dispatcher->verdict(event));
  }
}
BENCHMARK(BM_KeyVerdictDirect);

}  // namespace
