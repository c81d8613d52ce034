#pragma once

#include "TavrinCore/mapping/RemoteCommands.h"
#include "TavrinCore/platform/MainQueue.h"
#include "TavrinCore/rig/RigEngine.h"

namespace tavrin::test {

// An engine that holds what a rig shows and records what the rig asks of it.
// Setlist edits are saved after the engine's 1 s debounce, as the real one does.
class FakeEngine : public RigEngine {
 public:
  explicit FakeEngine(MainQueue& main) : main_(main) {
    commandState.hasSong = true;
    dispatcher.state = [this] { return std::make_shared<const CommandState>(commandState); };
    dispatcher.bind("transport.toggle-play",
                    [this](const auto&) { commandsRun.emplace_back("transport.toggle-play"); });
    dispatcher.bind("app.quit", [this](const auto&) { commandsRun.emplace_back("app.quit"); });
  }

  RigClock clock;
  std::optional<RigSong> song, upcoming;
  std::optional<RigSetlistInfo> setlist;
  std::optional<RigStageMessage> message;
  std::map<Uuid, ScoreBlob> scores;
  std::map<Uuid, std::map<Uuid, ScoreBlob>> marks;
  std::vector<RemoteAction> performed;  // handed to the engine
  CommandDispatcher dispatcher{CommandTable::all()};
  CommandState commandState;
  std::vector<CommandInvocation> commandsRun;  // through the dispatcher
  std::vector<RigMarks> accepted;
  // The show's players' display settings, and the saved copy.
  std::map<Uuid, RigDisplayUpdate> players;
  std::map<Uuid, RigDisplayUpdate> saved;
  int saves = 0;

  RigClock rigClock() override { return clock; }
  std::optional<RigSong> rigSong() override { return song; }
  std::optional<RigSong> rigUpcomingSong() override { return upcoming; }
  std::optional<RigSetlistInfo> rigSetlistInfo() override { return setlist; }
  std::optional<RigStageMessage> stageMessage() override { return message; }
  std::map<Uuid, ScoreBlob> scoreBlobs() override { return scores; }
  std::map<Uuid, ScoreBlob> marksBlobs(const Uuid& p) override { return marks[p]; }
  // As the application wires it: commands through the remote gate of the
  // dispatcher, every other action to the engine.
  void performRemote(const RemoteAction& a) override {
    RemoteCommands::perform(dispatcher, a,
                            [this](const RemoteAction& x) { performed.push_back(x); });
  }
  void applyPlayerDisplay(const RigDisplayUpdate& u) override {
    auto it = players.find(u.playerID);
    if (it == players.end() || it->second == u) return;
    it->second = u;
    if (saveTimer_) main_.cancel(*saveTimer_);
    saveTimer_ = main_.after(1.0, [this] {
      saved = players;
      ++saves;
      saveTimer_.reset();
    });
  }
  void acceptMarks(const RigMarks& m) override { accepted.push_back(m); }
  Subscription onStateChange(std::function<void()> f) override {
    return changed.subscribe(std::move(f));
  }
  Subscription onMarksChange(std::function<void(const std::optional<Uuid>&)> f) override {
    return marksChanged.subscribe(std::move(f));
  }

  Signal<> changed;
  Signal<std::optional<Uuid>> marksChanged;

 private:
  MainQueue& main_;
  std::optional<MainQueue::TimerId> saveTimer_;
};

}  // namespace tavrin::test
