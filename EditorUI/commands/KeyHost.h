#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "TavrinCore/commands/CommandDispatcher.h"
#include "TavrinCore/commands/CommandStateCache.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"

namespace tavrin::editorui {

// Name of the property a position field sets on itself: it keeps its focus
// on Return and Escape and handles them itself.
inline constexpr const char* kPositionFieldProperty = "tavrinPositionField";

// The widget holding the keyboard, as the dispatcher asks about it.
class WidgetTypingResponder : public TypingResponder {
 public:
  void setWidget(QWidget* widget) { widget_ = widget; }
  bool isTextView() const override;
  void tryToPerform(const std::string& action) override;

 private:
  QPointer<QWidget> widget_;
};

// Text views: line edits, text edits, and the line edit of an editable combo
// box or spin box. Read-only ones are text views that are not editable.
bool isTextView(const QWidget* widget);
bool isEditableTextView(const QWidget* widget);
// A line edit that is no position field.
bool isPlainTextField(const QWidget* widget);
// Sends undo:, redo:, cut:, copy:, paste: or selectAll: to a text view;
// false when it is none or does not know the action.
bool sendTextAction(QWidget* widget, const std::string& action);

// Turns the keys pressed anywhere in the main window into commands: one event
// filter on the application, ahead of Qt's shortcut handling. Holds the
// dispatcher weakly. Main thread only.
class CommandKeyHost : public QObject {
 public:
  CommandKeyHost(QWidget* hostWindow, std::weak_ptr<CommandDispatcher> dispatcher,
                 const HostClock& clock, MainQueue& queue);
  ~CommandKeyHost() override;

  void setDispatcher(std::weak_ptr<CommandDispatcher> dispatcher);
  bool sawUserInput() const { return sawUserInput_; }

  // The input event being delivered now (serial and time); none outside one.
  std::optional<EventIdentity> currentEvent() const { return current_; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool handleKey(QWidget* receiver, class QKeyEvent* event, bool shortcutOverride);
  bool belongsToHost(QWidget* window) const;
  void dropStartupFocus();
  void scheduleFocusDrop();
  QWidget* focusOf(QWidget* window) const;
  void installProvider();

  QPointer<QWidget> host_;
  std::weak_ptr<CommandDispatcher> dispatcher_;
  const HostClock& clock_;
  MainQueue& queue_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QPointer<QWidget> lastKeyWindow_;
  bool sawUserInput_ = false;
  WidgetTypingResponder responder_;
  std::optional<EventIdentity> current_;
  int64_t serial_ = 0;
  bool resetPending_ = false;
};

// The standard actions of windows and the application on this system.
class QtResponderChain : public ResponderChain {
 public:
  explicit QtResponderChain(QWidget* mainWindow) : main_(mainWindow) {}
  // Asked before the main window closes or the application quits; false keeps it.
  std::function<bool()> quitGate;
  bool canPerform(const std::string& action) const override;
  void perform(const std::string& action) override;

 private:
  void quit();
  QPointer<QWidget> main_;
};

}  // namespace tavrin::editorui
