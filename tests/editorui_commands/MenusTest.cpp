#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QWidgetAction>

#include <fstream>
#include <sstream>

#include "EditorUI/commands/KeyHost.h"
#include "EditorUI/commands/Menus.h"
#include "EditorUI/commands/QtKeys.h"
#include "EditorUI/commands/SymbolImages.h"
#include "TavrinCore/commands/CommandListing.h"

namespace tavrin::editorui {
namespace {}  // namespace
}  // namespace tavrin::editorui

// The system's font configuration keeps caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace tavrin::editorui {
namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  static QApplication* instance = new QApplication(argc, argv);
  return *instance;
}

// A dispatcher over the whole table whose every command is recorded.
struct Rig {
  ManualHostClock clock;
  MainQueue queue{clock};
  std::shared_ptr<CommandState> state = std::make_shared<CommandState>();
  std::shared_ptr<CommandDispatcher> dispatcher =
      std::make_shared<CommandDispatcher>(CommandTable::all());
  std::vector<CommandInvocation> ran;
  std::unique_ptr<QMainWindow> window;
  std::unique_ptr<QtResponderChain> chain;

  Rig() {
    app();
    window = std::make_unique<QMainWindow>();
    chain = std::make_unique<QtResponderChain>(window.get());
    dispatcher->responderChain = chain.get();
    dispatcher->state = [this] { return std::shared_ptr<const CommandState>(state); };
    for (const auto& c : dispatcher->table().commands()) {
      if (c.standardSelector) continue;
      CommandID id = c.id;
      dispatcher->bind(
          id, [this, id](const std::optional<CommandArgument>& a) { ran.emplace_back(id, a); });
    }
  }
  ~Rig() { MenuBridge::shared.reset(); }
  int count(const char* id) const {
    int n = 0;
    for (const auto& i : ran) n += i.id == CommandID(id);
    return n;
  }
};

void open(QMenu* menu) {
  Q_EMIT menu->aboutToShow();
}

QString unescape(QString s) {
  return s.replace(QLatin1String("&&"), QLatin1String("&"));
}

// The bar written the way the model's listing writes it, read from the widgets.
void walk(QMenu* menu, MenuBridge& bridge, int depth, std::string& out) {
  open(menu);
  std::string indent(static_cast<size_t>(depth) * 2, ' ');
  for (QAction* a : menu->actions()) {
    if (a->data().toInt() == kInlinePlaceholderTag) {
      auto list = *bridge.inlineList(menu);
      out +=
          indent + "* " + DynamicLists::title(list) + " <" + DynamicLists::rawValue(list) + ">\n";
    } else if (a->isSeparator()) {
      out += indent + "---\n";
    } else if (auto* header = qobject_cast<QWidgetAction*>(a)) {
      out += indent + "# " + header->text().toStdString() + "\n";
    } else if (a->menu()) {
      if (auto list = bridge.dynamicList(a->menu())) {
        out += indent + "* " + DynamicLists::title(*list) + " <" + DynamicLists::rawValue(*list) +
               ">\n";
      } else {
        out += indent + "> " + unescape(a->menu()->title()).toStdString() + "\n";
        walk(a->menu(), bridge, depth + 1, out);
      }
    } else if (auto* item = dynamic_cast<CommandAction*>(a)) {
      std::string mark = "   ";
      if (item->isCheckable()) {
        bool radio = item->actionGroup() != nullptr;
        mark = radio ? (item->isChecked() ? "(*)" : "( )") : (item->isChecked() ? "[x]" : "[ ]");
      }
      std::string line = indent + mark + " " + item->plainTitle().toStdString();
      if (!item->keyText().isEmpty()) line += "  " + item->keyText().toStdString();
      if (!item->isEnabled()) line += "  (disabled)";
      out += line + "\n";
    }
  }
}

std::string walkBar(BridgedMenuBar& bar) {
  std::string out;
  for (QAction* a : bar.actions()) {
    out += "== " + unescape(a->menu()->title()).toStdString() + "\n";
    walk(a->menu(), *bar.bridge(), 1, out);
  }
  return out;
}

// The model's listing with its key notation shown as the menus show it.
std::string asShownInMenus(const std::string& listing) {
  std::istringstream in(listing);
  std::string out, line;
  while (std::getline(in, line)) {
    std::string suffix;
    const std::string disabled = "  (disabled)";
    if (line.size() > disabled.size() && line.ends_with(disabled)) {
      suffix = disabled;
      line.resize(line.size() - disabled.size());
    }
    size_t start = line.find_first_not_of(' ');
    size_t body = start;
    if (start != std::string::npos && line.size() > start + 4 &&
        (line[start] == '[' || line[start] == '(') && line[start + 3] == ' ')
      body = start + 4;
    size_t gap = body == std::string::npos ? std::string::npos : line.find("  ", body);
    if (gap != std::string::npos && line.rfind("== ", 0) != 0) {
      if (auto binding = KeyBinding::parse(line.substr(gap + 2))) {
        line = line.substr(0, gap + 2) + shortcutText(*binding).toStdString();
      }
    }
    out += line + suffix + "\n";
  }
  return out;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MenuBar, WalkingTheBarGivesTheModelsListing) {
  Rig rig;
  std::unique_ptr<BridgedMenuBar> bar(
      MainMenuBuilder::build(rig.dispatcher->table(), rig.dispatcher));
  EXPECT_EQ(MenuBridge::shared, bar->bridge());
  EXPECT_EQ(bar->actions().size(), 10);
  std::string golden =
      readFile(std::string(TAVRIN_TEST_SOURCE_DIR) + "/commands/golden/menus-default.txt");
  ASSERT_FALSE(golden.empty());
  std::string walked = walkBar(*bar);
  EXPECT_EQ(walked, asShownInMenus(golden));

  // A song playing in an editor with something to undo.
  rig.state->hasSong = true;
  rig.state->isPlaying = true;
  rig.state->editorPresent = true;
  rig.state->canUndo = true;
  rig.state->clickOn = true;
  rig.state->hasParts = true;
  EXPECT_EQ(walkBar(*bar),
            asShownInMenus(CommandListing::menus(rig.dispatcher->table(), *rig.state)));
}

TEST(MenuBar, EverySymbolOfTheTableHasAGlyph) {
  for (const auto& c : CommandTable::all().commands()) {
    if (c.symbol) {
      EXPECT_TRUE(symbolGlyph(*c.symbol)) << c.symbol.value();
    }
  }
  for (const auto& s : CommandTable::layoutSymbols()) {
    EXPECT_TRUE(symbolGlyph(s)) << s;
  }
}

CommandAction* findItem(QMenu* menu, const char* id) {
  for (QAction* a : menu->actions()) {
    if (auto* c = dynamic_cast<CommandAction*>(a);
        c && c->invocation && c->invocation->id == CommandID(id))
      return c;
    if (a->menu()) {
      if (auto* found = findItem(a->menu(), id)) return found;
    }
  }
  return nullptr;
}

CommandAction* findItem(QMenuBar& bar, const char* id) {
  for (QAction* a : bar.actions()) {
    if (auto* found = findItem(a->menu(), id)) return found;
  }
  return nullptr;
}

struct KeyRig : Rig {
  std::unique_ptr<BridgedMenuBar> bar;
  std::unique_ptr<CommandKeyHost> host;
  QLineEdit* field = nullptr;
  QWidget* plain = nullptr;
  KeyRig() {
    state->hasSong = true;
    state->editorPresent = true;
    state->canUndo = true;
    bar.reset(MainMenuBuilder::build(dispatcher->table(), dispatcher));
    auto* central = new QWidget;
    field = new QLineEdit(central);
    plain = new QWidget(central);
    plain->setFocusPolicy(Qt::StrongFocus);
    window->setCentralWidget(central);
    window->show();
    QApplication::setActiveWindow(window.get());
    host = std::make_unique<CommandKeyHost>(window.get(), dispatcher, clock, queue);
    plain->setFocus();
  }
};

TEST(KeyHost, SpacePlaysOnceAndRepeatsOnlyRepeatingCommands) {
  KeyRig rig;
  QTest::keyClick(rig.plain, Qt::Key_Space);
  EXPECT_EQ(rig.count("transport.toggle-play"), 1);
  QTest::keyPress(rig.plain, Qt::Key_Space, Qt::NoModifier);
  QTest::sendKeyEvent(QTest::KeyAction::Press, rig.plain, Qt::Key_Space, QStringLiteral(" "),
                      Qt::NoModifier);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
  QApplication::sendEvent(rig.plain, &repeat);
  EXPECT_EQ(rig.count("transport.toggle-play"), 3) << "two plain presses run, the repeat does not";
  QKeyEvent undoRepeat(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString(), true);
  QApplication::sendEvent(rig.plain, &undoRepeat);
  QApplication::sendEvent(rig.plain, &undoRepeat);
  EXPECT_EQ(rig.count("edit.undo"), 2);
}

TEST(KeyHost, ATextFieldKeepsItsKeys) {
  KeyRig rig;
  CommandAction* play = findItem(*rig.bar, "transport.toggle-play");
  ASSERT_TRUE(play);
  EXPECT_EQ(play->keyText(), QStringLiteral("Space"));
  rig.field->setFocus();
  rig.field->setText(QStringLiteral("ab"));
  QTest::keyClick(rig.field, Qt::Key_End);
  QTest::keyClick(rig.field, Qt::Key_Space);
  EXPECT_EQ(rig.field->text(), QStringLiteral("ab "));
  EXPECT_EQ(rig.count("transport.toggle-play"), 0);
  EXPECT_TRUE(play->keyText().isEmpty()) << "withdrawn while typing";
  QTest::keyClick(rig.field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(rig.field->text(), QStringLiteral("ab")) << "Ctrl+Z undoes the typing";
  EXPECT_EQ(rig.count("edit.undo"), 0);

  // Return ends the entry: one turn later the field has let go.
  QTest::keyClick(rig.field, Qt::Key_Return);
  EXPECT_EQ(rig.window->focusWidget(), rig.field);
  rig.queue.runDue();
  EXPECT_NE(rig.window->focusWidget(), rig.field);
  rig.plain->setFocus();
  QTest::keyClick(rig.plain, Qt::Key_Space);
  EXPECT_EQ(rig.count("transport.toggle-play"), 1);
  EXPECT_EQ(play->keyText(), QStringLiteral("Space")) << "put back after typing";
}

TEST(KeyHost, APositionFieldKeepsItsFocusOnReturn) {
  KeyRig rig;
  rig.field->setProperty(kPositionFieldProperty, true);
  rig.field->setFocus();
  QTest::keyClick(rig.field, Qt::Key_Return);
  rig.queue.runDue();
  EXPECT_EQ(rig.window->focusWidget(), rig.field);
}

TEST(KeyHost, EscapeInAChildDialogStaysThere) {
  KeyRig rig;
  rig.state->jumpWaiting = true;
  auto* dialog = new QDialog(rig.window.get());
  auto* inside = new QLineEdit(dialog);
  inside->setReadOnly(true);
  dialog->show();
  QApplication::setActiveWindow(dialog);
  inside->setFocus();
  QTest::keyClick(inside, Qt::Key_Escape);
  EXPECT_EQ(rig.count("transport.cancel-jump"), 0);
  QApplication::setActiveWindow(rig.window.get());
  rig.plain->setFocus();
  QTest::keyClick(rig.plain, Qt::Key_Escape);
  EXPECT_EQ(rig.count("transport.cancel-jump"), 1);
}

TEST(KeyHost, ModifiersMatchExactly) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    const char* id;
    int expected;
  };
  const Case cases[] = {
      // Caps lock gives an upper-case text; the key code still reads "z".
      {Qt::Key_Z, Qt::ControlModifier, QStringLiteral("Z"), "edit.undo", 1},
      {Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier, QString(), "edit.undo", 0},
      {Qt::Key_Space, Qt::KeypadModifier, QStringLiteral(" "), "transport.toggle-play", 1},
      {Qt::Key_Question, Qt::ShiftModifier, QStringLiteral("?"), "view.help-pane", 1},
      {Qt::Key_Question, Qt::NoModifier, QStringLiteral("?"), "view.help-pane", 0},
  };
  for (const auto& c : cases) {
    KeyRig rig;
    QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
    QApplication::sendEvent(rig.plain, &press);
    EXPECT_EQ(rig.count(c.id), c.expected) << c.id << " " << c.text.toStdString();
  }
  KeyRig rig;
  CommandAction* help = findItem(*rig.bar, "view.help-pane");
  ASSERT_TRUE(help);
  EXPECT_EQ(help->keyText(), QStringLiteral("?"));
}

TEST(KeyHost, MuteSlotsNeedTheSlotInUse) {
  for (bool used : {false, true}) {
    KeyRig rig;
    if (used) rig.state->keySlotsUsed = {1};
    QTest::keyClick(rig.plain, Qt::Key_1, Qt::MetaModifier);
    QTest::keyClick(rig.plain, Qt::Key_2, Qt::MetaModifier);
    EXPECT_EQ(rig.count(CommandID::muteSlot(1).rawValue.c_str()), used ? 1 : 0);
    EXPECT_EQ(rig.count(CommandID::muteSlot(2).rawValue.c_str()), 0);
  }
}

TEST(KeyHost, EventTimeAndIdentityComeFromTheHostClock) {
  KeyRig rig;
  rig.clock.setNanos(99'980'000'000);
  std::optional<double> stamp;
  std::optional<EventIdentity> during;
  rig.dispatcher->bind(CommandID::togglePlay, [&](const std::optional<CommandArgument>&) {
    stamp = rig.dispatcher->keyEventTimestamp();
    during = rig.host->currentEvent();
  });
  QTest::keyClick(rig.plain, Qt::Key_Space);
  ASSERT_TRUE(stamp);
  EXPECT_DOUBLE_EQ(*stamp, 99.98);
  ASSERT_TRUE(during);
  EXPECT_DOUBLE_EQ(during->time, 99.98);
  rig.queue.runDue();
  EXPECT_FALSE(rig.host->currentEvent()) << "none outside an event";
}

TEST(KeyHost, WithoutADispatcherEveryKeyGoesOn) {
  KeyRig rig;
  rig.host->setDispatcher({});
  rig.dispatcher.reset();
  rig.field->setFocus();
  QTest::keyClick(rig.field, Qt::Key_Space);
  EXPECT_EQ(rig.field->text(), QStringLiteral(" "));
  EXPECT_TRUE(rig.ran.empty());
}

TEST(KeyHost, ReturnInAReadOnlyFieldClicksTheDefaultButton) {
  for (bool readOnly : {true, false}) {
    KeyRig rig;
    QDialog dialog(rig.window.get());
    auto* field = new QLineEdit(QStringLiteral("text"), &dialog);
    field->setReadOnly(readOnly);
    auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
    button->setDefault(true);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    field->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(field, &press);
    // Clicked exactly once: by the host for a read-only field, by the dialog
    // itself when the editable field lets Return go on.
    EXPECT_EQ(clicks, 1) << readOnly;
  }
}

TEST(KeyHost, StartupFocusIsDroppedUntilTheFirstClick) {
  for (bool clicked : {false, true}) {
    KeyRig rig;
    rig.field->setFocus();
    if (clicked) QTest::mouseClick(rig.plain, Qt::LeftButton);
    if (clicked) rig.field->setFocus();
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(rig.window.get(), &activate);
    rig.queue.runDue();
    EXPECT_EQ(rig.window->focusWidget() == rig.field, clicked);
    rig.field->setFocus();
    rig.queue.advance(rig.clock, 1.0);
    EXPECT_EQ(rig.window->focusWidget() == rig.field, clicked) << "one second later";
  }
}

TEST(DynamicMenus, OpenRecentListsSetlistsFirst) {
  Rig rig;
  rig.state->recentDocuments = {"/shows/a.tavrinsong", "/shows/b.tvsetlist", "/shows/c.tavrinsong"};
  std::unique_ptr<BridgedMenuBar> bar(
      MainMenuBuilder::build(rig.dispatcher->table(), rig.dispatcher));
  QMenu* recent = nullptr;
  for (QAction* a : bar->actions()[1]->menu()->actions())
    if (a->menu() && bar->bridge()->dynamicList(a->menu()) == DynamicList::recent)
      recent = a->menu();
  ASSERT_TRUE(recent);
  open(recent);
  auto rows = recent->actions();
  ASSERT_EQ(rows.size(), 6);
  EXPECT_EQ(rows[0]->text(), QStringLiteral("b.tvsetlist"));
  EXPECT_TRUE(rows[1]->isSeparator());
  EXPECT_EQ(rows[2]->text(), QStringLiteral("a.tavrinsong"));
  EXPECT_EQ(rows[3]->text(), QStringLiteral("c.tavrinsong"));
  EXPECT_TRUE(rows[4]->isSeparator());
  EXPECT_EQ(dynamic_cast<CommandAction*>(rows[5])->plainTitle(), QStringLiteral("Clear Menu"));
  EXPECT_EQ(rows[0]->toolTip(), QStringLiteral("/shows/b.tvsetlist"));
  rows[0]->trigger();
  ASSERT_EQ(rig.ran.size(), 1u);
  EXPECT_EQ(rig.ran[0], CommandInvocation(CommandID::openRecent, CommandArgument::ofInt(1)));
}

TEST(DynamicMenus, LayoutsNeverRepeatARow) {
  Rig rig;
  auto layouts = MainMenuBuilder::detachedSubmenu("Layouts", MenuID::view, rig.dispatcher->table(),
                                                  rig.dispatcher);
  ASSERT_TRUE(layouts);
  EXPECT_NE(MenuBridge::shared, layouts->bridge());
  auto separatorAfterPlaceholder = [&] {
    auto actions = layouts->actions();
    for (qsizetype i = 0; i < actions.size(); ++i)
      if (actions[i]->data().toInt() == kInlinePlaceholderTag) {
        qsizetype j = i + 1;
        while (actions[j]->data().toInt() == kInlineRowTag) ++j;
        return actions[j];
      }
    return static_cast<QAction*>(nullptr);
  };
  auto rows = [&] {
    QStringList out;
    for (QAction* a : layouts->actions())
      if (a->data().toInt() == kInlineRowTag) out << a->text() + (a->isChecked() ? "*" : "");
    return out;
  };
  open(layouts.get());
  EXPECT_TRUE(rows().isEmpty());
  EXPECT_FALSE(separatorAfterPlaceholder()->isVisible());
  rig.state->customLayoutNames = {"Rehearsal", "Gig"};
  rig.state->layoutName = "Gig";
  open(layouts.get());
  open(layouts.get());
  EXPECT_EQ(rows(), (QStringList{"Rehearsal", "Gig*"}));
  EXPECT_TRUE(separatorAfterPlaceholder()->isVisible());
}

TEST(MenuBar, DetachedSubmenusAndRebuilding) {
  Rig rig;
  const auto& table = rig.dispatcher->table();
  EXPECT_FALSE(MainMenuBuilder::detachedSubmenu("Show", MenuID::file, table, rig.dispatcher))
      << "a section header is no submenu";
  EXPECT_FALSE(MainMenuBuilder::detachedSubmenu("Close", MenuID::file, table, rig.dispatcher));
  EXPECT_TRUE(MainMenuBuilder::detachedSubmenu("Revert To", MenuID::file, table, rig.dispatcher));

  std::unique_ptr<BridgedMenuBar> first(MainMenuBuilder::build(table, rig.dispatcher));
  std::unique_ptr<BridgedMenuBar> second(MainMenuBuilder::build(table, rig.dispatcher));
  EXPECT_EQ(MenuBridge::shared, second->bridge());
  rig.state->hasSong = true;
  CommandAction* play = findItem(*first, "transport.toggle-play");
  ASSERT_TRUE(play);
  EXPECT_EQ(play->bridge, first->bridge().get());
  play->trigger();
  EXPECT_EQ(rig.count("transport.toggle-play"), 1);

  // Typing twice changes nothing more; ending it restores every key text.
  second->bridge()->setTyping(true);
  second->bridge()->setTyping(true);
  CommandAction* quit = findItem(*second, "app.quit");
  ASSERT_TRUE(quit);
  EXPECT_TRUE(findItem(*second, "transport.toggle-play")->keyText().isEmpty());
  second->bridge()->setTyping(false);
  EXPECT_EQ(findItem(*second, "transport.toggle-play")->keyText(), QStringLiteral("Space"));
  EXPECT_EQ(quit->keyText(), QStringLiteral("Ctrl+Q"));
}

TEST(DynamicMenus, MasterLanesCheckShownRows) {
  Rig rig;
  rig.state->masterRows = {{"a", "a", "Tempo", false, false, true, true},
                           {"b", "b", "Parts", false, true, false, true},
                           {"c", "c", "Lyrics", false, false, true, true}};
  MenuBridge bridge(rig.dispatcher);
  QMenu menu;
  bridge.registerDynamic(&menu, DynamicList::masterLanes);
  bridge.menuNeedsUpdate(&menu);
  bridge.menuNeedsUpdate(&menu);
  auto items = menu.actions();
  ASSERT_EQ(items.size(), 6);
  EXPECT_TRUE(items[0]->isChecked());
  EXPECT_FALSE(items[1]->isChecked());
  EXPECT_TRUE(items[2]->isChecked());
  EXPECT_TRUE(items[3]->isSeparator());
  EXPECT_EQ(dynamic_cast<CommandAction*>(items[4])->invocation->id, CommandID::hideEmptyMasterRows);
  EXPECT_EQ(dynamic_cast<CommandAction*>(items[5])->invocation->id, CommandID::showAllMasterRows);
  EXPECT_EQ(*dynamic_cast<CommandAction*>(items[1])->invocation,
            CommandInvocation(CommandID::masterRow, CommandArgument::ofString("b")));
}

TEST(DynamicMenus, ASongEndListWithoutEntryShowsNoSong) {
  Rig rig;
  MenuBridge bridge(rig.dispatcher);
  QMenu menu;
  bridge.registerDynamic(&menu, DynamicList::songEnd);
  bridge.menuNeedsUpdate(&menu);
  ASSERT_EQ(menu.actions().size(), 1);
  EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("No song"));
  EXPECT_FALSE(menu.actions()[0]->isEnabled());
}

TEST(ContextMenus, EntriesSwatchesAndMarks) {
  Rig rig;
  rig.state->hasSong = true;
  rig.state->editorPresent = true;
  const auto& style = MenuStyle::dark();
  auto menu =
      MenuFactory::menu({ContextMenuItem::command(CommandID("transport.toggle-play")),
                         ContextMenuItem::command(CommandID("no.such-command")),
                         ContextMenuItem::checked(
                             CommandInvocation("view.master-row", CommandArgument::ofString("x")),
                             std::string("Row"), true)},
                        rig.dispatcher, style);
  open(menu.get());
  auto items = menu->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_TRUE(items[1]->isChecked()) << "an entry with an argument keeps its mark";

  auto disabled = MenuFactory::menu({ContextMenuItem::disabled(CommandID("transport.toggle-play"))},
                                    rig.dispatcher, style);
  open(disabled.get());
  auto* shown = dynamic_cast<CommandAction*>(disabled->actions().at(0));
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->keyText(), QStringLiteral("Space"));
  EXPECT_FALSE(shown->isEnabled());
  shown->trigger();
  EXPECT_TRUE(rig.ran.empty());

  auto image = [](const QIcon& icon) { return icon.pixmap(MenuFactory::imageSize).toImage(); };
  auto colours = MenuFactory::menu(
      {ContextMenuItem::command(CommandInvocation(CommandID::setColour, CommandArgument::ofInt(3))),
       ContextMenuItem::command(
           CommandInvocation(CommandID::setColour, CommandArgument::ofInt(19))),
       ContextMenuItem::command(
           CommandInvocation(CommandID::setColour, CommandArgument::ofInt(-1)))},
      rig.dispatcher, style);
  auto swatches = colours->actions();
  ASSERT_EQ(swatches.size(), 3);
  QImage third = image(swatches[0]->icon());
  EXPECT_EQ(third, image(swatches[1]->icon()));
  EXPECT_EQ(third.pixel(7, 7), style.trackColors[3].rgba());
  QImage none = image(swatches[2]->icon());
  EXPECT_EQ(none.pixel(3, 3), style.laneBackground.rgba());
  // The line runs from the lower left to the upper right, not the other way.
  EXPECT_NE(none.pixel(6, 7), style.laneBackground.rgba());
  EXPECT_NE(none.pixel(4, 9), style.laneBackground.rgba());
  EXPECT_EQ(none.pixel(4, 4), style.laneBackground.rgba());
  EXPECT_NE(none, third);

  int closed = 0;
  auto observer = std::make_shared<MenuCloseObserver>([&closed] { ++closed; });
  observer->attach(menu.get());
  menu->closeWatcher = observer;
  for (int i = 0; i < 2; ++i) Q_EMIT menu->aboutToHide();
  EXPECT_EQ(closed, 2);
}

TEST(ContextMenus, TheFaderPerformsByButton) {
  Rig rig;
  rig.state->hasSetlist = true;
  auto menu =
      MenuFactory::menu({ContextMenuItem::crossfadeFader()}, rig.dispatcher, MenuStyle::dark());
  auto* action = qobject_cast<QWidgetAction*>(menu->actions().at(0));
  ASSERT_TRUE(action);
  auto* fader = dynamic_cast<CrossfadeMenuFader*>(action->defaultWidget());
  ASSERT_TRUE(fader);
  EXPECT_EQ(fader->size(), QSize(268, 52));
  fader->drag(0.5);
  ASSERT_GE(rig.ran.size(), 1u);
  EXPECT_EQ(rig.ran.back().id, CommandID("mode.crossfade-fader-release"));
  EXPECT_EQ(rig.count("mode.crossfade-fader"), 1);
}

}  // namespace
}  // namespace tavrin::editorui
