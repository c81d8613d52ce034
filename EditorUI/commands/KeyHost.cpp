#include "EditorUI/commands/KeyHost.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWindow>

#include "EditorUI/commands/Menus.h"
#include "EditorUI/commands/QtKeys.h"
#include "TavrinCore/commands/CommandListing.h"
#include "TavrinCore/platform/AppName.h"

namespace tavrin::editorui {

namespace {

bool hasPositionProperty(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (w->property(kPositionFieldProperty).toBool()) return true;
  }
  return false;
}

bool isReturnKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QWidget* parentWindowOf(QWidget* window) {
  if (!window) return nullptr;
  if (QWidget* parent = window->parentWidget()) return parent->window();
  if (QWindow* handle = window->windowHandle()) {
    if (QWindow* transient = handle->transientParent()) {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->windowHandle() == transient) return top;
      }
    }
  }
  return nullptr;
}

}  // namespace

bool isTextView(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
         qobject_cast<const QPlainTextEdit*>(widget);
}

bool isEditableTextView(const QWidget* widget) {
  if (auto* line = qobject_cast<const QLineEdit*>(widget)) {
    if (line->isReadOnly()) return false;
    // The line edit of a combo box is editable only while the box is.
    if (auto* combo = qobject_cast<const QComboBox*>(line->parentWidget()))
      return combo->isEditable();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(line->parentWidget()))
      return !spin->isReadOnly();
    return true;
  }
  if (auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
  return false;
}

bool isPlainTextField(const QWidget* widget) {
  return qobject_cast<const QLineEdit*>(widget) && !hasPositionProperty(widget);
}

bool sendTextAction(QWidget* widget, const std::string& action) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) {
    if (action == "undo:")
      line->undo();
    else if (action == "redo:")
      line->redo();
    else if (action == "cut:")
      line->cut();
    else if (action == "copy:")
      line->copy();
    else if (action == "paste:")
      line->paste();
    else if (action == "selectAll:")
      line->selectAll();
    else
      return false;
    return true;
  }
  auto run = [&action](auto* edit) {
    if (action == "undo:")
      edit->undo();
    else if (action == "redo:")
      edit->redo();
    else if (action == "cut:")
      edit->cut();
    else if (action == "copy:")
      edit->copy();
    else if (action == "paste:")
      edit->paste();
    else if (action == "selectAll:")
      edit->selectAll();
    else
      return false;
    return true;
  };
  if (auto* text = qobject_cast<QTextEdit*>(widget)) return run(text);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) return run(plain);
  return false;
}

bool WidgetTypingResponder::isTextView() const {
  return editorui::isTextView(widget_);
}

void WidgetTypingResponder::tryToPerform(const std::string& action) {
  sendTextAction(widget_, action);
}

CommandKeyHost::CommandKeyHost(QWidget* hostWindow, std::weak_ptr<CommandDispatcher> dispatcher,
                               const HostClock& clock, MainQueue& queue)
    : host_(hostWindow), dispatcher_(std::move(dispatcher)), clock_(clock), queue_(queue) {
  installProvider();
  qApp->installEventFilter(this);
  // The focus handed to the first field at start-up is dropped when the
  // window activates, and once more a second after the host came up.
  std::weak_ptr<bool> alive = alive_;
  queue_.after(1.0, [this, alive] {
    if (alive.lock()) dropStartupFocus();
  });
}

CommandKeyHost::~CommandKeyHost() {
  if (qApp) qApp->removeEventFilter(this);
}

void CommandKeyHost::setDispatcher(std::weak_ptr<CommandDispatcher> dispatcher) {
  dispatcher_ = std::move(dispatcher);
  installProvider();
}

void CommandKeyHost::installProvider() {
  auto dispatcher = dispatcher_.lock();
  if (!dispatcher) return;
  std::weak_ptr<bool> alive = alive_;
  dispatcher->typingResponder = [this, alive]() -> TypingResponder* {
    if (!alive.lock()) return nullptr;
    QWidget* window = QApplication::activeWindow();
    if (!window) window = lastKeyWindow_;
    if (!window) window = host_;
    responder_.setWidget(focusOf(window));
    return &responder_;
  };
}

QWidget* CommandKeyHost::focusOf(QWidget* window) const {
  if (!window) return nullptr;
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->window() == window) return focus;
  return window->focusWidget();
}

bool CommandKeyHost::belongsToHost(QWidget* window) const {
  if (!window || !host_) return false;
  QWidget* hostWindow = host_->window();
  for (QWidget* w = window; w; w = parentWindowOf(w)) {
    if (w == hostWindow) return true;
  }
  return false;
}

void CommandKeyHost::dropStartupFocus() {
  if (sawUserInput_ || !host_) return;
  QWidget* window = host_->window();
  QWidget* focus = focusOf(window);
  if (focus && isPlainTextField(focus)) focus->clearFocus();
}

void CommandKeyHost::scheduleFocusDrop() {
  if (sawUserInput_) return;
  std::weak_ptr<bool> alive = alive_;
  queue_.post([this, alive] {
    if (alive.lock()) dropStartupFocus();
  });
}

bool CommandKeyHost::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      sawUserInput_ = true;
      return false;
    case QEvent::WindowActivate:
      if (watched == host_.data()) scheduleFocusDrop();
      return false;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
      break;
    default:
      return false;
  }
  auto* receiver = qobject_cast<QWidget*>(watched);
  if (!receiver) return false;
  // A key event travels from the focus widget up its parents; it is seen
  // once, where it starts.
  QWidget* window = receiver->window();
  QWidget* focus = focusOf(window);
  if (focus ? receiver != focus : receiver != window) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  bool overrideOnly = event->type() == QEvent::ShortcutOverride;

  current_ = EventIdentity{++serial_, clock_.nowSeconds()};
  // The identity lasts until the queue's next turn, when the event has been
  // delivered; one pending reset serves every event until then.
  if (!resetPending_) {
    resetPending_ = true;
    std::weak_ptr<bool> alive = alive_;
    queue_.post([this, alive] {
      if (!alive.lock()) return;
      current_.reset();
      resetPending_ = false;
    });
  }
  bool taken = handleKey(receiver, key, overrideOnly);
  if (taken) event->accept();
  // At the shortcut override only the claim is made; the press itself runs.
  return taken && !overrideOnly;
}

bool CommandKeyHost::handleKey(QWidget* receiver, QKeyEvent* event, bool overrideOnly) {
  QWidget* window = receiver->window();
  QWidget* focus = focusOf(window);
  Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  if (!overrideOnly) {
    sawUserInput_ = true;
    lastKeyWindow_ = window;
    if (MenuBridge::shared) MenuBridge::shared->setTyping(isTextView(focus));

    // Return on the default button where a read-only text view would keep it.
    if (isReturnKey(event->key()) && mods == Qt::NoModifier && isTextView(focus) &&
        !isEditableTextView(focus)) {
      for (auto* button : window->findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isEnabled() && button->window() == window) {
          button->click();
          return true;
        }
      }
    }
    // A plain field gives the keyboard back to the commands after its entry ends.
    if ((isReturnKey(event->key()) || event->key() == Qt::Key_Escape) &&
        !(mods & Qt::ControlModifier) && isPlainTextField(focus) && isEditableTextView(focus)) {
      QPointer<QWidget> field = focus;
      QPointer<QWidget> fieldWindow = window;
      queue_.post([field, fieldWindow] {
        if (field && fieldWindow && fieldWindow->focusWidget() == field) field->clearFocus();
      });
    }
  }

  // The text-editing shortcuts go to the text view's own actions.
  if (belongsToHost(window) && isTextView(focus) &&
      (mods & ~Qt::ShiftModifier) == Qt::ControlModifier) {
    bool shift = mods & Qt::ShiftModifier;
    std::string action;
    switch (event->key()) {
      case Qt::Key_X:
        if (!shift) action = "cut:";
        break;
      case Qt::Key_C:
        if (!shift) action = "copy:";
        break;
      case Qt::Key_V:
        if (!shift) action = "paste:";
        break;
      case Qt::Key_A:
        if (!shift) action = "selectAll:";
        break;
      case Qt::Key_Z:
        action = shift ? "redo:" : "undo:";
        break;
      default:
        break;
    }
    if (!action.empty()) {
      if (overrideOnly) return true;
      return sendTextAction(focus, action);
    }
  }

  auto dispatcher = dispatcher_.lock();
  if (!dispatcher || !host_) return false;
  if (!belongsToHost(window)) return false;
  KeyEvent keyEvent = keyEventFromQt(*event, clock_.nowSeconds());
  keyEvent.isKeyDown = true;
  if (keyEvent.isRepeat) {
    const Command* command = dispatcher->table().commandMatching(keyEvent);
    if (command && !command->repeats) return true;
  }
  auto verdict = dispatcher->verdict(keyEvent);
  if (verdict.kind == CommandDispatcher::KeyVerdict::Kind::passThrough) return false;
  // Escape in a dialog or panel of the main window belongs to it.
  if (verdict.invocation.id == CommandID("transport.cancel-jump") && window != host_->window())
    return false;
  if (overrideOnly) return true;
  dispatcher->perform(verdict.invocation, keyEvent);
  return true;
}

bool QtResponderChain::canPerform(const std::string& action) const {
  return CommandListing::platformImplementsAction(action);
}

void QtResponderChain::quit() {
  if (quitGate && !quitGate()) return;
  QApplication::quit();
}

void QtResponderChain::perform(const std::string& action) {
  QWidget* active = QApplication::activeWindow();
  if (action == "undo:" || action == "redo:" || action == "cut:" || action == "copy:" ||
      action == "paste:" || action == "selectAll:") {
    sendTextAction(QApplication::focusWidget(), action);
  } else if (action == "performClose:") {
    if (!active || active == main_) {
      quit();
    } else {
      active->close();
    }
  } else if (action == "orderFrontStandardAboutPanel:") {
    auto* box = new QMessageBox(
        QMessageBox::Information, QString::fromUtf8(AppName::mac),
        QString::fromUtf8(AppName::mac) + QLatin1Char(' ') + QApplication::applicationVersion(),
        QMessageBox::Ok, main_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
  } else if (action == "hide:") {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible()) top->showMinimized();
    }
  } else if (action == "terminate:") {
    quit();
  } else if (action == "performMiniaturize:") {
    if (active) active->showMinimized();
  } else if (action == "performZoom:") {
    if (active) active->isMaximized() ? active->showNormal() : active->showMaximized();
  } else if (action == "arrangeInFront:") {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->isVisible() && !top->isMinimized()) top->raise();
    }
  }
}

}  // namespace tavrin::editorui
