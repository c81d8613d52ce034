#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

#include "EditorUI/commands/Menus.h"
#include "shell/HubRig.h"

namespace tavrin {
namespace {

// Until the launch has run, files wait in arrival order; the launch takes the
// first show out, and what is left opens once: the show among them, the others
// logged as left out. From then on files open at once.
TEST(CommandHub, FilesWaitForTheLaunchThenOpenOneAtATime) {
  test::HubRig rig;
  const auto show = rig.writeShow();
  const auto notes = rig.dir / "notes.txt";
  const auto other = rig.dir / "Other" / "show.setlist.json";
  rig.hub->openFiles({notes, show});
  rig.hub->openFiles({other});
  EXPECT_EQ(rig.hub->pendingDocuments, (std::vector<std::filesystem::path>{notes, show, other}));
  EXPECT_EQ(rig.hub->takePendingShow(), show);
  EXPECT_EQ(rig.hub->pendingDocuments, (std::vector<std::filesystem::path>{notes, other}));

  rig.hub->pendingDocuments = {notes, show};
  rig.showWindow();
  EXPECT_TRUE(rig.hub->isLaunched);
  EXPECT_FALSE(rig.hub->drainingLaunchDocuments);
  EXPECT_TRUE(rig.hub->pendingDocuments.empty());
  EXPECT_TRUE(rig.engine().songs().hasSong());
  const auto messages = rig.messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "Left out " + notes.string() + ": one document at a time"),
            messages.end());

  rig.hub->openFiles({other});
  EXPECT_TRUE(rig.hub->pendingDocuments.empty()) << "after the launch nothing waits";
  ASSERT_EQ(rig.prompts.shown.size(), 1u);
  EXPECT_EQ(rig.prompts.shown[0].informative, "\u201Cshow.setlist.json\u201D is no longer there.");
  EXPECT_EQ(rig.hub->takePendingShow(), std::nullopt);
}

// Outside stage mode the gate lets the application go at once; on stage it
// asks first, with the words of whether the transport runs, and Cancel keeps
// the application and the window.
TEST(CommandHub, QuitOnStageAsksFirstAndCancelKeepsTheWindow) {
  struct Case {
    const char* name;
    bool stage, playing, answer;
    bool quits;
    const char* informative;
  };
  const Case cases[] = {
      {"off stage", false, false, false, true, nullptr},
      {"stage, stopped, quit", true, false, true, true,
       "The show's setlist and songs stay as they are."},
      {"stage, playing, cancel", true, true, false, false,
       "The transport is running: quitting stops the show."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::HubRig rig;
    rig.hub->openFiles({rig.writeShow()});
    rig.showWindow();
    rig.hub->performance.on = c.stage;
    rig.prompts.answer = c.answer;
    if (c.playing) rig.engine().transport().play();
    EXPECT_EQ(rig.hub->confirmQuitOnStage(), c.quits);
    if (!c.informative) {
      EXPECT_TRUE(rig.prompts.shown.empty());
      continue;
    }
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].message, "Quit Pellion on the stage?");
    EXPECT_EQ(rig.prompts.shown[0].informative, c.informative);
    EXPECT_EQ(rig.prompts.shown[0].buttons, (std::vector<std::string>{"Quit", "Cancel"}));
    if (c.quits) continue;
    // Closing the window and "app.quit" pass the same gate.
    EXPECT_FALSE(rig.window->close());
    EXPECT_TRUE(rig.window->isVisible());
    EXPECT_TRUE(rig.hub->commands->perform(CommandID("app.quit"), std::nullopt,
                                           CommandDispatcher::Route::key));
    EXPECT_TRUE(rig.window->isVisible());
    EXPECT_EQ(rig.prompts.shown.size(), 3u);
  }
}

// The window keeps its least size and the application's name; the bar holds
// the ten menus, and coming back to the front puts it back when it was replaced.
TEST(CommandHub, MainWindowKeepsItsSizeTitleAndMenuBar) {
  test::HubRig rig;
  rig.showWindow();
  EXPECT_EQ(rig.window->minimumSize(), QSize(1280, 760));
  EXPECT_EQ(rig.window->windowTitle().toStdString(), "Pellion");
  ASSERT_TRUE(rig.window->barIntact());
  EXPECT_EQ(rig.window->menuBar()->actions().size(), 10);
  rig.window->setMenuBar(new QMenuBar);
  EXPECT_FALSE(rig.window->barIntact());
  rig.hub->noteBecameActive("became active");
  EXPECT_TRUE(rig.window->barIntact());

  // A table whose keys differ rebuilds the bar on the main queue; the same
  // keys leave the bar as it is.
  QMenuBar* before = rig.window->menuBar();
  rig.hub->installTable(CommandTable::current());
  rig.queue.runDue();
  EXPECT_EQ(rig.window->menuBar(), before);
  auto commands = CommandTable::current().commands();
  for (auto& command : commands)
    if (command.id == CommandID("transport.toggle-play")) command.key = KeyBinding("p");
  rig.hub->installTable(CommandTable(commands));
  rig.queue.runDue();
  EXPECT_NE(rig.window->menuBar(), before);
  EXPECT_TRUE(rig.window->barIntact());
  QTest::keyClick(rig.window.get(), Qt::Key_P);
  EXPECT_FALSE(rig.engine().state().isPlaying) << "no song: the command is not available";
  rig.hub->installTable(CommandTable(CommandTable::defaultCommands()));
}

}  // namespace
}  // namespace tavrin
