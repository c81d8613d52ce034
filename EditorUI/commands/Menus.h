#pragma once

#include <QAction>
#include <QColor>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "TavrinCore/commands/CommandDispatcher.h"
#include "TavrinCore/commands/CommandTable.h"

namespace tavrin::editorui {

// Colours the menus draw with.
struct MenuStyle {
  std::vector<QColor> trackColors;  // never empty
  QColor laneBackground;
  QColor dimText;
  static const MenuStyle& dark();
};

// One entry of a context menu.
struct ContextMenuItem {
  enum class Kind { command, submenu, header, checked, disabled, separator, crossfadeFader };
  Kind kind = Kind::separator;
  CommandInvocation invocation;
  std::optional<std::string> title;
  bool on = false;
  std::vector<ContextMenuItem> items;

  static ContextMenuItem command(CommandInvocation i, std::optional<std::string> t = {});
  static ContextMenuItem submenu(std::string t, std::vector<ContextMenuItem> items);
  static ContextMenuItem header(std::string t);
  static ContextMenuItem checked(CommandInvocation i, std::optional<std::string> t, bool on);
  static ContextMenuItem disabled(CommandInvocation i, std::optional<std::string> t = {});
  static ContextMenuItem separator();
  static ContextMenuItem crossfadeFader();
};

class MenuBridge;

// A menu item that performs a command through a bridge. The shortcut is
// text in the menu's shortcut column only: it is never registered with Qt's
// shortcut map, so a key runs once, through the key host.
class CommandAction : public QAction {
 public:
  CommandAction(const QString& title, QObject* parent) : QAction(parent), title_(title) {
    render();
  }
  std::optional<CommandInvocation> invocation;
  MenuBridge* bridge = nullptr;

  const QString& plainTitle() const { return title_; }
  const QString& keyText() const { return keyText_; }
  void setPlainTitle(const QString& title);
  void setKeyText(const QString& text);

 private:
  void render();
  QString title_;
  QString keyText_;
};

// Tags of an inline list: the hidden placeholder, and each row after it.
inline constexpr int kInlinePlaceholderTag = 34000;
inline constexpr int kInlineRowTag = 34001;

// Between Qt's menus and the dispatcher: performs the items, validates them
// when their menu opens, fills the dynamic submenus and withdraws shortcut
// texts while the user types. Main thread only.
class MenuBridge {
 public:
  explicit MenuBridge(std::shared_ptr<CommandDispatcher> dispatcher);
  MenuBridge(const MenuBridge&) = delete;
  MenuBridge& operator=(const MenuBridge&) = delete;

  CommandDispatcher& dispatcher() const { return *dispatcher_; }
  const std::shared_ptr<CommandDispatcher>& dispatcherHandle() const { return dispatcher_; }
  bool isTyping() const { return isTyping_; }
  void setTyping(bool typing);

  // The bridge of the most recently built menu bar.
  static std::shared_ptr<MenuBridge> shared;
  // The items of the context-built lists (song end, crossfade, back to song
  // tempo); installed by the command hub.
  static std::function<std::vector<ContextMenuItem>(DynamicList)> contextItems;

  // Wires a menu of this bridge: fill and validate whenever it is about to open.
  void watch(QMenu* menu);
  void registerDynamic(QMenu* menu, DynamicList list);
  void registerInline(QMenu* menu, DynamicList list);
  void addKeyed(CommandAction* action, const Command& command);
  std::optional<DynamicList> dynamicList(const QMenu* menu) const;
  std::optional<DynamicList> inlineList(const QMenu* menu) const;

  // What runs when a menu is about to open.
  void menuNeedsUpdate(QMenu* menu);
  void fillInline(QMenu* menu, DynamicList list);
  void validate(QMenu* menu);
  bool validateItem(QAction* action);
  void perform(const QAction* action);

  // The command item recipe: shortcut text, title, symbol, invocation.
  CommandAction* makeItem(const Command& command, const CommandInvocation& invocation,
                          const QString& title, QObject* parent);

 private:
  std::shared_ptr<CommandDispatcher> dispatcher_;
  bool isTyping_ = false;
  std::vector<std::pair<CommandAction*, Command>> keyed_;
  std::unordered_map<const QMenu*, DynamicList> dynamic_;
  std::unordered_map<const QMenu*, DynamicList> inline_;
};

// A menu that owns its bridge (Qt does not keep item targets alive), and an
// optional object watching its closing.
class BridgedMenu : public QMenu {
 public:
  BridgedMenu(const QString& title, std::shared_ptr<MenuBridge> bridge, QWidget* parent = nullptr)
      : QMenu(title, parent), bridge_(std::move(bridge)) {}
  const std::shared_ptr<MenuBridge>& bridge() const { return bridge_; }
  std::shared_ptr<QObject> closeWatcher;

 private:
  std::shared_ptr<MenuBridge> bridge_;
};

// The main window's menu bar, owning its bridge.
class BridgedMenuBar : public QMenuBar {
 public:
  BridgedMenuBar(std::shared_ptr<MenuBridge> bridge, QWidget* parent = nullptr)
      : QMenuBar(parent), bridge_(std::move(bridge)) {}
  const std::shared_ptr<MenuBridge>& bridge() const { return bridge_; }

 private:
  std::shared_ptr<MenuBridge> bridge_;
};

namespace MainMenuBuilder {
// The bar: ten menus in menu order from the table's menu tree. The new
// bridge becomes MenuBridge::shared.
BridgedMenuBar* build(const CommandTable& table, std::shared_ptr<CommandDispatcher> dispatcher,
                      QWidget* parent = nullptr);
// A stand-alone copy of a submenu of a top-level menu, with a bridge of its
// own; nothing when that menu has no submenu of that title.
std::unique_ptr<BridgedMenu> detachedSubmenu(const std::string& title, MenuID menu,
                                             const CommandTable& table,
                                             std::shared_ptr<CommandDispatcher> dispatcher);
// Appends the item (or submenu) of one node to a menu.
void appendNode(const MenuNode& node, QMenu* menu, MenuBridge& bridge);
}  // namespace MainMenuBuilder

// Runs a closure each time the menu it watches closes.
class MenuCloseObserver : public QObject {
 public:
  explicit MenuCloseObserver(std::function<void()> onClose) : onClose_(std::move(onClose)) {}
  void attach(BridgedMenu* menu);
  void menuDidClose() {
    if (onClose_) onClose_();
  }

 private:
  std::function<void()> onClose_;
};

// The crossfade fader at menu size: reports positions while dragged (with
// the number of the press) and the release.
class CrossfadeMenuFader : public QWidget {
 public:
  static constexpr int kWidth = 268;
  static constexpr int kHeight = 52;
  CrossfadeMenuFader(const MenuStyle& style, QWidget* parent = nullptr);
  std::function<void(double position, int64_t press)> onMove;
  std::function<void()> onRelease;
  // Moves the fader as a drag would: one press, a move, the release.
  void drag(double position);

 private:
  int64_t press_ = 0;
  class QSlider* slider_ = nullptr;
};

namespace MenuFactory {
inline constexpr int imageSize = 14;
std::unique_ptr<BridgedMenu> menu(const std::vector<ContextMenuItem>& items,
                                  std::shared_ptr<CommandDispatcher> dispatcher,
                                  const MenuStyle& style);
void append(const std::vector<ContextMenuItem>& items, QMenu* menu, MenuBridge& bridge,
            const MenuStyle& style);
QIcon swatch(std::optional<int64_t> index, const MenuStyle& style);
}  // namespace MenuFactory

}  // namespace tavrin::editorui
