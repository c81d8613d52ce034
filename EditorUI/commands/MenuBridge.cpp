#include <QActionGroup>
#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QWidgetAction>

#include "EditorUI/commands/Menus.h"
#include "EditorUI/commands/QtKeys.h"
#include "EditorUI/commands/SymbolImages.h"
#include "EditorUI/commands/Texts.h"
#include "TavrinCore/showfiles/ShowFiles.h"

namespace tavrin::editorui {

std::shared_ptr<MenuBridge> MenuBridge::shared;
std::function<std::vector<ContextMenuItem>(DynamicList)> MenuBridge::contextItems;

namespace {

QString qs(const std::string& s) {
  return QString::fromStdString(s);
}

// Qt reads "&" as a mnemonic marker.
QString escapeAmpersands(QString text) {
  return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QColor textColour() {
  return QApplication::palette().color(QPalette::Text);
}

}  // namespace

void CommandAction::setPlainTitle(const QString& title) {
  if (title == title_) return;
  title_ = title;
  render();
}

void CommandAction::setKeyText(const QString& text) {
  if (text == keyText_) return;
  keyText_ = text;
  render();
}

void CommandAction::render() {
  QString text = escapeAmpersands(title_);
  if (!keyText_.isEmpty()) text += QLatin1Char('\t') + keyText_;
  setText(text);
}

MenuBridge::MenuBridge(std::shared_ptr<CommandDispatcher> dispatcher)
    : dispatcher_(std::move(dispatcher)) {}

void MenuBridge::setTyping(bool typing) {
  if (typing == isTyping_) return;
  isTyping_ = typing;
  for (auto& [action, command] : keyed_) {
    if (command.firesWhileEditing || !command.key) continue;
    action->setKeyText(typing ? QString() : shortcutText(*command.key));
  }
}

void MenuBridge::watch(QMenu* menu) {
  QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
    menuNeedsUpdate(menu);
    validate(menu);
  });
}

void MenuBridge::registerDynamic(QMenu* menu, DynamicList list) {
  dynamic_[menu] = list;
}

void MenuBridge::registerInline(QMenu* menu, DynamicList list) {
  inline_[menu] = list;
}

void MenuBridge::addKeyed(CommandAction* action, const Command& command) {
  keyed_.emplace_back(action, command);
}

std::optional<DynamicList> MenuBridge::dynamicList(const QMenu* menu) const {
  auto it = dynamic_.find(menu);
  if (it == dynamic_.end()) return std::nullopt;
  return it->second;
}

std::optional<DynamicList> MenuBridge::inlineList(const QMenu* menu) const {
  auto it = inline_.find(menu);
  if (it == inline_.end()) return std::nullopt;
  return it->second;
}

CommandAction* MenuBridge::makeItem(const Command& command, const CommandInvocation& invocation,
                                    const QString& title, QObject* parent) {
  auto* action = new CommandAction(title, parent);
  if (command.key) action->setKeyText(shortcutText(*command.key));
  action->invocation = invocation;
  action->bridge = this;
  QObject::connect(action, &QAction::triggered, action, [action] {
    if (action->bridge) action->bridge->perform(action);
  });
  if (command.symbol) action->setIcon(symbolImage(*command.symbol, textColour()));
  return action;
}

bool MenuBridge::validateItem(QAction* qaction) {
  auto* action = dynamic_cast<CommandAction*>(qaction);
  if (!action || !action->invocation) return true;
  const Command* command = dispatcher_->table()[action->invocation->id];
  if (!command) {
    action->setEnabled(false);
    return false;
  }
  if (!action->invocation->argument && command->isOn) {
    auto state = dispatcher_->state ? dispatcher_->state() : nullptr;
    static const CommandState defaults;
    bool on = (*command->isOn)(state ? *state : defaults);
    if (command->menuOnTitle) {
      action->setPlainTitle(
          qs(on ? *command->menuOnTitle : command->menuTitle.value_or(command->title)));
    } else {
      action->setCheckable(true);
      action->setChecked(on);
    }
  }
  bool enabled = dispatcher_->isAvailable(*action->invocation, CommandDispatcher::Route::key);
  action->setEnabled(enabled);
  return enabled;
}

void MenuBridge::validate(QMenu* menu) {
  for (QAction* action : menu->actions()) validateItem(action);
}

void MenuBridge::perform(const QAction* qaction) {
  auto* action = dynamic_cast<const CommandAction*>(qaction);
  if (!action || !action->invocation) return;
  dispatcher_->perform(*action->invocation, CommandDispatcher::Route::key);
}

void MenuBridge::menuNeedsUpdate(QMenu* menu) {
  if (auto list = inlineList(menu)) {
    fillInline(menu, *list);
    return;
  }
  auto found = dynamicList(menu);
  if (!found) return;
  DynamicList list = *found;
  auto held = dispatcher_->state ? dispatcher_->state() : nullptr;
  static const CommandState defaults;
  const CommandState& state = held ? *held : defaults;
  menu->clear();

  if (DynamicLists::isContextBuilt(list)) {
    std::vector<ContextMenuItem> items;
    if (contextItems) items = contextItems(list);
    if (items.empty()) items.push_back(ContextMenuItem::header(texts::editorui::kNoSong));
    MenuFactory::append(items, menu, *this, MenuStyle::dark());
    return;
  }

  auto titles = DynamicLists::titles(list, state);
  std::vector<size_t> order;
  size_t firstOfSecondGroup = titles.size();
  if (list == DynamicList::recent) {
    std::vector<size_t> others;
    for (size_t i = 0; i < titles.size(); ++i) {
      bool setlist = i < state.recentDocuments.size() &&
                     ShowFiles::isSetlistFile(std::filesystem::path(state.recentDocuments[i]));
      (setlist ? order : others).push_back(i);
    }
    if (!order.empty() && !others.empty()) firstOfSecondGroup = order.size();
    order.insert(order.end(), others.begin(), others.end());
  } else {
    for (size_t i = 0; i < titles.size(); ++i) order.push_back(i);
  }

  CommandID rowCommand = DynamicLists::command(list);
  QFileIconProvider icons;
  for (size_t n = 0; n < order.size(); ++n) {
    size_t i = order[n];
    if (n == firstOfSecondGroup) menu->addSeparator();
    auto* action = new CommandAction(qs(titles[i]), menu);
    action->invocation =
        CommandInvocation(rowCommand, DynamicLists::argument(list, static_cast<int64_t>(i), state));
    action->bridge = this;
    QObject::connect(action, &QAction::triggered, action, [action] {
      if (action->bridge) action->bridge->perform(action);
    });
    if (list == DynamicList::recent && i < state.recentDocuments.size()) {
      QString path = qs(state.recentDocuments[i]);
      action->setIcon(icons.icon(QFileInfo(path)));
      action->setToolTip(path);
    }
    if (list == DynamicList::masterLanes && i < state.masterRows.size()) {
      action->setCheckable(true);
      action->setChecked(state.masterRows[i].shown);
    }
    menu->addAction(action);
  }
  menu->setToolTipsVisible(list == DynamicList::recent);

  auto appendExtra = [&](const CommandID& id) {
    const Command* command = dispatcher_->table()[id];
    if (!command) return;
    menu->addAction(makeItem(*command, CommandInvocation(id), qs(command->title), menu));
  };
  if (list == DynamicList::recent && dispatcher_->table()[CommandID::clearRecent]) {
    if (!menu->actions().isEmpty()) menu->addSeparator();
    appendExtra(CommandID::clearRecent);
  }
  if (list == DynamicList::masterLanes) {
    if (!menu->actions().isEmpty()) menu->addSeparator();
    appendExtra(CommandID::hideEmptyMasterRows);
    appendExtra(CommandID::showAllMasterRows);
  }
}

void MenuBridge::fillInline(QMenu* menu, DynamicList list) {
  auto held = dispatcher_->state ? dispatcher_->state() : nullptr;
  static const CommandState defaults;
  const CommandState& state = held ? *held : defaults;
  for (QAction* action : menu->actions()) {
    if (action->data().toInt() == kInlineRowTag) {
      menu->removeAction(action);
      delete action;
    }
  }
  auto actions = menu->actions();
  qsizetype placeholder = -1;
  for (qsizetype i = 0; i < actions.size(); ++i) {
    if (actions[i]->data().toInt() == kInlinePlaceholderTag) {
      placeholder = i;
      break;
    }
  }
  if (placeholder < 0) return;
  auto titles = DynamicLists::titles(list, state);
  QAction* before = placeholder + 1 < actions.size() ? actions[placeholder + 1] : nullptr;
  CommandID rowCommand = DynamicLists::command(list);
  for (size_t i = 0; i < titles.size(); ++i) {
    auto* action = new CommandAction(qs(titles[i]), menu);
    action->setData(kInlineRowTag);
    action->invocation =
        CommandInvocation(rowCommand, DynamicLists::argument(list, static_cast<int64_t>(i), state));
    action->bridge = this;
    QObject::connect(action, &QAction::triggered, action, [action] {
      if (action->bridge) action->bridge->perform(action);
    });
    if (list == DynamicList::layouts) {
      action->setCheckable(true);
      action->setChecked(titles[i] == state.layoutName);
    }
    menu->insertAction(before, action);
  }
  if (before && before->isSeparator()) before->setVisible(!titles.empty());
}

namespace MainMenuBuilder {

namespace {

// At the top of a menu a dynamic list is always a submenu of its own; inside
// a submenu an inline list becomes rows after a hidden placeholder.
void appendChildren(const std::vector<MenuNode>& children, QMenu* menu, MenuBridge& bridge,
                    bool topLevel) {
  QActionGroup* radios = nullptr;
  for (const auto& child : children) {
    if (!topLevel && child.kind == MenuNode::Kind::dynamic && DynamicLists::isInline(child.list)) {
      auto* placeholder = new QAction(menu);
      placeholder->setData(kInlinePlaceholderTag);
      placeholder->setVisible(false);
      menu->addAction(placeholder);
      bridge.registerInline(menu, child.list);
      continue;
    }
    appendNode(child, menu, bridge);
    // A run of radio commands forms a group, drawn with radio marks; anything
    // else between them (a separator) starts a new group.
    if (child.kind == MenuNode::Kind::item && child.command.isRadio && child.command.isOn &&
        !child.command.menuOnTitle) {
      if (!radios) {
        radios = new QActionGroup(menu);
        radios->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
      }
      radios->addAction(menu->actions().back());
    } else {
      radios = nullptr;
    }
  }
}

}  // namespace

void appendNode(const MenuNode& node, QMenu* menu, MenuBridge& bridge) {
  switch (node.kind) {
    case MenuNode::Kind::item: {
      const Command& c = node.command;
      auto* action =
          bridge.makeItem(c, CommandInvocation(c.id), qs(c.menuTitle.value_or(c.title)), menu);
      if (c.isOn && !c.menuOnTitle) action->setCheckable(true);
      if (c.key) bridge.addKeyed(action, c);
      menu->addAction(action);
      break;
    }
    case MenuNode::Kind::submenu: {
      auto* sub = new QMenu(qs(node.title), menu);
      sub->setTitle(escapeAmpersands(qs(node.title)));
      bridge.watch(sub);
      appendChildren(node.children, sub, bridge, false);
      menu->addMenu(sub);
      break;
    }
    case MenuNode::Kind::dynamic: {
      QString title = QString::fromUtf8(DynamicLists::title(node.list));
      auto* sub = new QMenu(escapeAmpersands(title), menu);
      bridge.registerDynamic(sub, node.list);
      bridge.watch(sub);
      menu->addMenu(sub);
      break;
    }
    case MenuNode::Kind::header: {
      auto* header = new QWidgetAction(menu);
      header->setText(qs(node.title));
      auto* label = new QLabel(qs(node.title));
      label->setTextFormat(Qt::PlainText);
      label->setEnabled(false);
      label->setContentsMargins(8, 2, 8, 2);
      QFont font = label->font();
      font.setBold(true);
      label->setFont(font);
      header->setDefaultWidget(label);
      header->setEnabled(false);
      menu->addAction(header);
      break;
    }
    case MenuNode::Kind::separator:
      menu->addSeparator();
      break;
  }
}

BridgedMenuBar* build(const CommandTable& table, std::shared_ptr<CommandDispatcher> dispatcher,
                      QWidget* parent) {
  auto bridge = std::make_shared<MenuBridge>(std::move(dispatcher));
  auto* bar = new BridgedMenuBar(bridge, parent);
  bar->setObjectName(QString::fromUtf8(texts::editorui::kMainMenuTitle));
  auto tree = table.menuTree();
  for (MenuID id : MenuIDs::allCases()) {
    QString title = escapeAmpersands(qs(MenuIDs::title(id)));
    auto* menu = new QMenu(title, bar);
    bridge->watch(menu);
    auto it = tree.find(id);
    if (it != tree.end()) appendChildren(it->second, menu, *bridge, true);
    bar->addMenu(menu);
  }
  MenuBridge::shared = bridge;
  return bar;
}

std::unique_ptr<BridgedMenu> detachedSubmenu(const std::string& title, MenuID menuID,
                                             const CommandTable& table,
                                             std::shared_ptr<CommandDispatcher> dispatcher) {
  auto tree = table.menuTree();
  auto it = tree.find(menuID);
  if (it == tree.end()) return nullptr;
  for (const auto& node : it->second) {
    if (node.kind != MenuNode::Kind::submenu || node.title != title) continue;
    auto bridge = std::make_shared<MenuBridge>(std::move(dispatcher));
    auto menu = std::make_unique<BridgedMenu>(escapeAmpersands(qs(title)), bridge);
    bridge->watch(menu.get());
    appendChildren(node.children, menu.get(), *bridge, false);
    return menu;
  }
  return nullptr;
}

}  // namespace MainMenuBuilder

}  // namespace tavrin::editorui
