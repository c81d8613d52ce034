#include "Tavrin/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QSessionManager>

#include "EditorUI/commands/Menus.h"
#include "TavrinCore/platform/AppName.h"
#include "TavrinCore/shell/Texts.h"

namespace tavrin::app {

void DialogPrompts::notice(const std::string& message, const std::string& informative) {
  Alert alert;
  alert.title = message;
  alert.informative = informative;
  alert.buttons = {texts::shell::kOK};
  alert.escapeButton = 0;
  Dialogs::shared().run(alert);
}

bool DialogPrompts::ask(const std::string& message, const std::string& informative,
                        const std::string& confirm, const std::string& cancel) {
  Alert alert;
  alert.style = Alert::Style::warning;
  alert.title = message;
  alert.informative = informative;
  alert.buttons = {confirm, cancel};
  alert.defaultButton = 0;
  alert.escapeButton = 1;
  return Dialogs::shared().run(alert) == 0;
}

MainWindow::MainWindow(CommandHub& hub, const HostClock& clock, MainQueue& queue)
    : hub_(hub), responders_(this) {
  setWindowTitle(QString::fromUtf8(AppName::mac));
  setMinimumSize(minimumWidth, minimumHeight);
  resize(minimumWidth, minimumHeight);
  setCentralWidget(new QWidget(this));
  responders_.quitGate = [this] { return approveQuit(); };
  hub_.commands->responderChain = &responders_;
  keyHost_ = std::make_unique<editorui::CommandKeyHost>(this, hub_.commands, clock, queue);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
    if (s == Qt::ApplicationActive) hub_.noteBecameActive("became active");
  });
  connect(qApp, &QGuiApplication::commitDataRequest, this,
          [this](QSessionManager& manager) { sessionEnding(manager); });
}

MainWindow::~MainWindow() {
  if (hub_.commands->responderChain == &responders_) hub_.commands->responderChain = nullptr;
}

void MainWindow::installBar(const CommandTable& table,
                            std::shared_ptr<CommandDispatcher> dispatcher) {
  bar_ = editorui::MainMenuBuilder::build(table, std::move(dispatcher), this);
  barMenus_ = static_cast<int>(bar_->actions().size());
  setMenuBar(bar_);
}

bool MainWindow::barIntact() const {
  return bar_ && menuBar() == bar_.data() && bar_->actions().size() == barMenus_;
}

bool MainWindow::approveQuit() {
  if (!quitApproved_) quitApproved_ = hub_.confirmQuitOnStage();
  return quitApproved_;
}

void MainWindow::quitNow() {
  quitApproved_ = true;
  QApplication::quit();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!approveQuit()) {
    event->ignore();
    return;
  }
  event->accept();
  // Closing the window is quitting: with it hidden there would be no way back.
  QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::sessionEnding(QSessionManager& manager) {
  if (!manager.allowsInteraction()) return;
  const bool approved = approveQuit();
  manager.release();
  if (!approved) manager.cancel();
}

}  // namespace tavrin::app
