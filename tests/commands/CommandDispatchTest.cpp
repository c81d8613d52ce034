#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TavrinCore/commands/CommandDispatcher.h"
#include "TavrinCore/commands/CommandStateCache.h"
#include "TavrinCore/commands/CommandTable.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/platform/MainQueue.h"

namespace tavrin {
namespace {

const CommandTable& table() {
  return CommandTable::all();
}

std::set<std::string> checkedIn(const CommandState& state) {
  std::set<std::string> out;
  for (const auto& c : table().commands()) {
    if (c.isOn && (*c.isOn)(state)) out.insert(c.id.rawValue);
  }
  return out;
}

bool available(const char* id, const CommandState& s,
               std::optional<CommandArgument> argument = std::nullopt) {
  const Command* c = table()[id];
  if (c->isAvailableWithArgument) return (*c->isAvailableWithArgument)(s, argument);
  return c->isAvailable(s);
}

TEST(CommandRules, DefaultStateMarksAndAvailability) {
  CommandState state;
  EXPECT_EQ(checkedIn(state),
            (std::set<std::string>{
                "view.help-pane",         "help.help-pane",         "song.keyboard-sound",
                "app.autosave",           "view.toggle-inspectors", "view.toggle-lists",
                "view.inspector-setlist", "view.inspector-song",    "view.inspector-track",
                "view.inspector-region",  "view.list-parts",        "view.bottom-mixer",
                "view.snap-smart",        "view.theme-dark",        "view.layout-show",
                "mode.quantize-bar",      "mode.sync-in-off",       "mode.quantize-show-default",
                "view.time-clock",        "mode.count-in-off",      "score.follow-player"}));
  for (const auto& c : table().commands()) {
    SCOPED_TRACE(c.id.rawValue);
    bool expected = c.availableRuleName == "always" && c.id.rawValue != "library.remove";
    EXPECT_EQ(available(c.id.rawValue.c_str(), state), expected);
  }
}

TEST(CommandRules, StateChanges) {
  CommandState editing;
  editing.editorPresent = editing.hasSong = true;
  editing.selection = SelectionKind::audio;
  CommandState stage = editing;
  stage.stageMaximised = true;
  CommandState twoBars;
  twoBars.quantization = Quantization::bars(2);
  CommandState parts2;
  parts2.partNames = {"A", "B"};
  CommandState parts3 = parts2;
  parts3.partNames.push_back("C");
  CommandState rows = editing;
  rows.masterRows = {MasterRow{"tempo", "t", "Tempo", false, false, true, false}};

  struct Case {
    const char* name;
    const char* id;
    const CommandState* state;
    std::optional<CommandArgument> argument;
    bool available;
  };
  const Case cases[] = {
      {"editing: count-in", "mode.count-in", &editing, {}, true},
      {"stage maximised: count-in", "mode.count-in", &stage, {}, false},
      {"stage maximised: lock all tracks", "song.lock-all-tracks", &stage, {}, false},
      {"stage maximised: zoom stays", "view.zoom-in", &stage, {}, true},
      {"stage maximised: snap stays", "view.snap-bar", &stage, {}, true},
      {"two parts: part key 3", "part.key-3", &parts2, {}, false},
      {"three parts: part key 3", "part.key-3", &parts3, {}, true},
      {"no parts: part key 1", "part.key-1", nullptr, {}, false},
      {"master row without argument", "view.master-row", &rows, {}, true},
      {"master row of unknown key", "view.master-row", &rows, CommandArgument::ofString("x"), true},
      {"master row not switchable", "view.master-row", &rows, CommandArgument::ofString("tempo"),
       false},
      {"remove with argument, no show", "setlist.remove", &editing, CommandArgument::ofInt(0),
       false},
      {"library remove with argument", "library.remove", nullptr, CommandArgument::ofUuid(Uuid()),
       true},
  };
  CommandState none;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(available(c.id, c.state ? *c.state : none, c.argument), c.available);
  }
  EXPECT_TRUE((*table()["mode.quantize-2"]->isOn)(twoBars));
  EXPECT_FALSE((*table()["mode.quantize-bar"]->isOn)(twoBars));
  EXPECT_TRUE((*table()["mode.quantize-bar"]->isOn)(CommandState()));
  EXPECT_FALSE((*table()["mode.quantize-2"]->isOn)(CommandState()));
}

TEST(CommandRules, RemoteActions) {
  auto remote = [](const char* id, std::optional<CommandArgument> argument) {
    return table()[id]->remoteAction(argument);
  };
  EXPECT_EQ(remote("mode.vamp-count", CommandArgument::ofInt(0)),
            (RemoteAction{RemoteAction::Kind::vampCount, 0, false, std::nullopt, {}}));
  EXPECT_EQ(remote("mode.vamp-count", CommandArgument::ofInt(3)),
            (RemoteAction{RemoteAction::Kind::vampCount, 0, false, 3, {}}));
  EXPECT_FALSE(remote("mode.vamp-count", std::nullopt));
  EXPECT_FALSE(remote("transport.go-to-bar", CommandArgument::ofDouble(3.0)));
  EXPECT_EQ(remote("transport.go-to-bar", CommandArgument::ofInt(9)),
            (RemoteAction{RemoteAction::Kind::goToBar, 9, false, std::nullopt, {}}));
  EXPECT_EQ(remote("mode.click-off", std::nullopt),
            (RemoteAction{RemoteAction::Kind::click, 0, false, std::nullopt, {}}));
  EXPECT_FALSE(remote("edit.cut", std::nullopt));
}

class FakeTextView : public TypingResponder {
 public:
  bool isTextView() const override { return true; }
  void tryToPerform(const std::string& action) override { tried.push_back(action); }
  std::vector<std::string> tried;
};

class FakeChain : public ResponderChain {
 public:
  bool canPerform(const std::string& action) const override { return action == "copy:"; }
  void perform(const std::string& action) override { sent.push_back(action); }
  std::vector<std::string> sent;
};

struct Rig {
  CommandDispatcher dispatcher{CommandTable::all()};
  FakeTextView textView;
  FakeChain chain;
  CommandState state;
  std::vector<std::string> ran;
  Rig() {
    state.hasSong = true;
    state.editorPresent = true;
    state.selection = SelectionKind::audio;
    state.canUndo = true;
    state.clipboardEmpty = false;
    dispatcher.state = [this] { return std::make_shared<const CommandState>(state); };
    dispatcher.responderChain = &chain;
  }
};

TEST(CommandDispatcher, RouteTypingCommandAndLockMatrix) {
  enum class Lock { off, all, transportOnly };
  enum class Who { nobody, handler, textView };
  struct CommandCase {
    const char* name;
    const char* id;
    bool bindHandler;
  };
  // A responder action (copy), a command that fires while editing (save),
  // a stage key (toggle play), a plain editor command (split).
  const CommandCase commands[] = {{"responder", "edit.copy", true},
                                  {"fires while editing", "app.save", true},
                                  {"stage key", "transport.toggle-play", true},
                                  {"plain", "edit.split-at-playhead", true}};
  const CommandDispatcher::Route routes[] = {CommandDispatcher::Route::key,
                                             CommandDispatcher::Route::button,
                                             CommandDispatcher::Route::midi};
  for (const auto& command : commands) {
    for (auto route : routes) {
      for (bool typing : {false, true}) {
        for (auto lock : {Lock::off, Lock::all, Lock::transportOnly}) {
          Rig rig;
          if (typing)
            rig.dispatcher.typingResponder = [&rig]() -> TypingResponder* { return &rig.textView; };
          rig.state.performanceOn = lock != Lock::off;
          rig.state.performanceKeys =
              lock == Lock::transportOnly ? PerformanceKeys::transportOnly : PerformanceKeys::all;
          rig.dispatcher.bind(command.id, [&rig](const auto&) { rig.ran.push_back("handler"); });
          SCOPED_TRACE(std::string(command.name) + " route " + std::to_string(int(route)) +
                       " typing " + std::to_string(typing) + " lock " + std::to_string(int(lock)));

          std::string id = command.id;
          bool hasResponder = id == "edit.copy";
          bool stageKey = id == "transport.toggle-play";
          bool firesWhileEditing = id == "edit.copy" || id == "app.save";
          bool gated = route == CommandDispatcher::Route::key ||
                       (route == CommandDispatcher::Route::midi && !stageKey);
          Who who = Who::handler;
          bool avail = true;
          if (gated && typing && hasResponder) {
            who = Who::textView;
          } else {
            if (gated && typing && !firesWhileEditing) avail = false;
            bool lockAdmits = stageKey || id == "app.save";
            if (lock != Lock::off && !lockAdmits) avail = false;
          }
          if (!avail) who = Who::nobody;
          EXPECT_EQ(rig.dispatcher.isAvailable(CommandInvocation(id), route), avail);
          EXPECT_EQ(rig.dispatcher.perform(CommandInvocation(id), route), avail);
          EXPECT_EQ(rig.ran.size(), who == Who::handler ? 1u : 0u);
          EXPECT_EQ(rig.textView.tried.size(), who == Who::textView ? 1u : 0u);
        }
      }
    }
  }
}

TEST(CommandDispatcher, ActionsNeedAReceiver) {
  Rig rig;
  // Copy without a handler goes to the chain, which implements it.
  EXPECT_TRUE(
      rig.dispatcher.perform(CommandInvocation("edit.copy"), CommandDispatcher::Route::button));
  EXPECT_EQ(rig.chain.sent, std::vector<std::string>{"copy:"});
  // Nothing here hides other applications: unavailable, not "taken".
  EXPECT_FALSE(rig.dispatcher.isAvailable(CommandInvocation("app.hide-others"),
                                          CommandDispatcher::Route::key));
  EXPECT_FALSE(
      rig.dispatcher.perform(CommandInvocation("app.hide-others"), CommandDispatcher::Route::key));
  // Undo has an action nobody implements and no handler.
  EXPECT_FALSE(
      rig.dispatcher.perform(CommandInvocation("edit.undo"), CommandDispatcher::Route::key));
  // The apply-text handler carries apply-text; a bound handler wins over it.
  rig.state.textApplyAvailable = true;
  int applied = 0, bound = 0;
  rig.dispatcher.applyTextHandler = [&] { ++applied; };
  EXPECT_TRUE(rig.dispatcher.perform(CommandInvocation(CommandID::applyText),
                                     CommandDispatcher::Route::key));
  rig.dispatcher.bind(CommandID::applyText, [&](const auto&) { ++bound; });
  EXPECT_TRUE(rig.dispatcher.perform(CommandInvocation(CommandID::applyText),
                                     CommandDispatcher::Route::key));
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(bound, 1);
  EXPECT_EQ(rig.dispatcher.performCount(), 3);
}

TEST(CommandDispatcher, UnknownIdLeavesLogAlone) {
  Rig rig;
  EXPECT_FALSE(rig.dispatcher.perform(CommandInvocation("no.such-command"),
                                      CommandDispatcher::Route::button));
  EXPECT_EQ(rig.dispatcher.performCount(), 0);
  EXPECT_TRUE(rig.dispatcher.performed().empty());
}

TEST(CommandDispatcher, LogKeepsTheLast64) {
  Rig rig;
  rig.dispatcher.bind("transport.toggle-play", [](const auto&) {});
  for (int i = 0; i < 65; ++i) {
    ASSERT_TRUE(rig.dispatcher.perform(
        CommandInvocation("transport.toggle-play", CommandArgument::ofInt(i)),
        CommandDispatcher::Route::button));
  }
  auto log = rig.dispatcher.performed();
  ASSERT_EQ(log.size(), 64u);
  EXPECT_EQ(log.front().argument->intValue(), 1);
  EXPECT_EQ(log.back().argument->intValue(), 64);
  EXPECT_EQ(rig.dispatcher.performCount(), 65);
}

TEST(CommandDispatcher, NestedRoutesAndEventTimes) {
  Rig rig;
  std::vector<std::optional<CommandDispatcher::Route>> seen;
  std::optional<double> stamp;
  rig.dispatcher.bind("transport.stop",
                      [&](const auto&) { seen.push_back(rig.dispatcher.activeRoute()); });
  rig.dispatcher.bind("transport.toggle-play", [&](const auto&) {
    seen.push_back(rig.dispatcher.activeRoute());
    rig.state.isPlaying = true;
    rig.dispatcher.perform(CommandInvocation("transport.stop"), CommandDispatcher::Route::button);
    seen.push_back(rig.dispatcher.activeRoute());
    stamp = rig.dispatcher.keyEventTimestamp();
  });
  rig.dispatcher.perform(CommandInvocation("transport.toggle-play"), 100'000'000'000 - 20'000'000,
                         100'000'000'000, 100.0);
  using R = CommandDispatcher::Route;
  EXPECT_EQ(seen, (std::vector<std::optional<R>>{R::midi, R::button, R::midi}));
  ASSERT_TRUE(stamp);
  EXPECT_NEAR(*stamp, 99.98, 1e-9);
  EXPECT_FALSE(rig.dispatcher.keyEventTimestamp());
  EXPECT_FALSE(rig.dispatcher.activeRoute());
}

TEST(CommandDispatcher, EscapeHookAskedOnlyByKey) {
  Rig rig;
  rig.state.jumpWaiting = true;
  int hook = 0, cancelled = 0;
  rig.dispatcher.escapeFirst = [&] { return ++hook == 1; };
  rig.dispatcher.bind("transport.cancel-jump", [&](const auto&) { ++cancelled; });
  for (auto route : {CommandDispatcher::Route::button, CommandDispatcher::Route::midi}) {
    rig.dispatcher.perform(CommandInvocation("transport.cancel-jump"), route);
  }
  EXPECT_EQ(hook, 0);
  EXPECT_EQ(cancelled, 2);
  rig.dispatcher.perform(CommandInvocation("transport.cancel-jump"), CommandDispatcher::Route::key);
  EXPECT_EQ(cancelled, 2);  // the hook ended a gesture first
  rig.dispatcher.perform(CommandInvocation("transport.cancel-jump"), CommandDispatcher::Route::key);
  EXPECT_EQ(cancelled, 3);
}

TEST(CommandStateCache, BuildsOncePerEventAndVersion) {
  ManualHostClock clock;
  MainQueue queue(clock);
  int built = 0;
  CommandStateCache cache(
      [&] {
        ++built;
        return CommandState();
      },
      queue);
  std::optional<EventIdentity> event = EventIdentity{7, 1.5};
  cache.currentEvent = [&] { return event; };

  cache.state(0);
  cache.state(0);
  EXPECT_EQ(cache.builds(), 1);
  cache.state(1);  // a command was performed
  EXPECT_EQ(cache.builds(), 2);
  event = EventIdentity{8, 1.6};
  cache.state(1);
  EXPECT_EQ(cache.builds(), 3);
  EXPECT_TRUE(cache.flushScheduled());
  cache.invalidate();
  cache.state(1);
  EXPECT_EQ(cache.builds(), 4);
  EXPECT_EQ(queue.runDue(), 1u);  // one flush only, however many builds
  EXPECT_FALSE(cache.hasCached());
  EXPECT_FALSE(cache.flushScheduled());
  cache.state(1);
  EXPECT_EQ(cache.builds(), 5);
  EXPECT_EQ(built, 5);
  EXPECT_EQ(CommandStateCache::identity({AppEvent::Type::key, 3, 49, 2.0}),
            (EventIdentity{49, 2.0}));
  EXPECT_EQ(CommandStateCache::identity({AppEvent::Type::other, 3, 49, 2.0}),
            (EventIdentity{0, 2.0}));
}

TEST(CommandStateCache, FlushAfterTheCacheIsGone) {
  ManualHostClock clock;
  MainQueue queue(clock);
  {
    CommandStateCache cache([] { return CommandState(); }, queue);
    cache.state(0);
  }
  EXPECT_EQ(queue.runDue(), 1u);
}

TEST(CommandDispatcher, OnMainRunLoopRunsOnTheQueue) {
  ManualHostClock clock;
  MainQueue queue(clock);
  int ran = 0;
  CommandDispatcher::onMainRunLoop(queue, [&] { ++ran; });
  EXPECT_EQ(ran, 0);
  queue.runDue();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace tavrin
