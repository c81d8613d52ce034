#include "Tavrin/SafeStart.h"

#include <QGuiApplication>

#include "Tavrin/Dialogs.h"

namespace tavrin::app {

bool SafeStart::shouldAsk(const std::optional<std::string>& lastRun, bool safeStartArgument) {
  return lastRun || safeStartArgument || shiftHeld();
}

bool SafeStart::shiftHeld() {
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool SafeStart::askToLoadPlugins(const std::optional<std::string>& lastRun, Dialogs& dialogs) {
  const auto q = PluginSafeStart::question(lastRun);
  Alert alert;
  alert.style = Alert::Style::warning;
  alert.title = q.title;
  alert.informative = q.informative;
  alert.buttons = {q.loadButton, q.dryButton};
  alert.defaultButton = 0;
  alert.escapeButton = 1;
  return dialogs.run(alert) == 0;
}

}  // namespace tavrin::app
