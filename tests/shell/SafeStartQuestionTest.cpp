#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "Tavrin/Dialogs.h"
#include "Tavrin/SafeStart.h"
#include "shell/QtApp.h"

// The system's font configuration keeps caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace tavrin {

namespace {

// Answers the next modal message box with a key, once it is up.
void answerWith(Qt::Key key, QString* title, QString* informative) {
  QTimer::singleShot(0, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    *title = box->text();
    *informative = box->informativeText();
    QTest::keyClick(box, key);
  });
}

}  // namespace

TEST(SafeStartQuestion, ReturnLoadsEscapeStartsDry) {
  test::qtApp();
  QString title, informative;
  answerWith(Qt::Key_Return, &title, &informative);
  EXPECT_TRUE(app::SafeStart::askToLoadPlugins(std::string("Acme Verb"), app::Dialogs::shared()));
  EXPECT_EQ(title.toStdString(), "Pellion quit unexpectedly last time");
  EXPECT_NE(informative.toStdString().find("\n\nAcme Verb\n\n"), std::string::npos);

  answerWith(Qt::Key_Escape, &title, &informative);
  EXPECT_FALSE(app::SafeStart::askToLoadPlugins(std::nullopt, app::Dialogs::shared()));
  EXPECT_EQ(title.toStdString(), "Start without plug-ins?");
}

TEST(SafeStartQuestion, AskedAfterACrashOrWhenAskedFor) {
  test::qtApp();
  EXPECT_TRUE(app::SafeStart::shouldAsk(std::string("(unknown)"), false));
  EXPECT_TRUE(app::SafeStart::shouldAsk(std::nullopt, true));
  EXPECT_FALSE(app::SafeStart::shouldAsk(std::nullopt, false));
}

}  // namespace tavrin
