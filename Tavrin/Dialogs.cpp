#include "Tavrin/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "TavrinCore/platform/AppName.h"

namespace tavrin::app {

namespace {

class QtDialogs : public Dialogs {
 public:
  int run(const Alert& alert) override {
    QMessageBox box(
        alert.style == Alert::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
        QString::fromUtf8(AppName::mac), QString::fromStdString(alert.title), QMessageBox::NoButton,
        QApplication::activeWindow());
    // Texts may carry file and plug-in names: never rich text.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QString::fromStdString(alert.informative));
    std::vector<QPushButton*> buttons;
    for (const auto& title : alert.buttons)
      buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::ActionRole));
    if (alert.defaultButton >= 0 && size_t(alert.defaultButton) < buttons.size())
      box.setDefaultButton(buttons[size_t(alert.defaultButton)]);
    if (alert.escapeButton >= 0 && size_t(alert.escapeButton) < buttons.size())
      box.setEscapeButton(buttons[size_t(alert.escapeButton)]);
    box.raise();
    box.activateWindow();
    box.exec();
    for (size_t i = 0; i < buttons.size(); ++i)
      if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return alert.escapeButton;
  }
};

Dialogs* installed = nullptr;

}  // namespace

Dialogs& Dialogs::shared() {
  static QtDialogs qt;
  return installed ? *installed : qt;
}

void Dialogs::install(Dialogs* dialogs) {
  installed = dialogs;
}

}  // namespace tavrin::app
