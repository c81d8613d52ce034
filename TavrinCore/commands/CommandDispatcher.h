#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "TavrinCore/commands/CommandState.h"
#include "TavrinCore/commands/CommandTable.h"
#include "TavrinCore/commands/CommandVocabulary.h"
#include "TavrinCore/platform/MainQueue.h"

namespace tavrin {

// Whoever holds the keyboard, as the dispatcher needs to know it: whether it
// is a text view being typed in, and a way to have it try an editing action.
class TypingResponder {
 public:
  virtual ~TypingResponder() = default;
  virtual bool isTextView() const = 0;
  // The answer is not used: a text view that does not know the action ignores it.
  virtual void tryToPerform(const std::string& action) = 0;
};

// The chain of objects that carry out standard actions (the window, the
// application): whether one of them implements an action, and sending it.
class ResponderChain {
 public:
  virtual ~ResponderChain() = default;
  virtual bool canPerform(const std::string& action) const = 0;
  virtual void perform(const std::string& action) = 0;
};

// The one road of every command: keys, menus, buttons, MIDI and the rig hand
// their invocations here. Main thread only.
class CommandDispatcher {
 public:
  enum class Route { key, button, midi };

  struct KeyVerdict {
    enum class Kind { perform, passThrough };
    Kind kind = Kind::passThrough;
    CommandInvocation invocation;
    bool operator==(const KeyVerdict& o) const {
      return kind == o.kind && (kind == Kind::passThrough || invocation == o.invocation);
    }
  };

  using Handler = std::function<void(const std::optional<CommandArgument>&)>;
  static constexpr size_t logCapacity = 64;

  explicit CommandDispatcher(CommandTable table);

  void setTable(CommandTable table) { table_ = std::move(table); }
  const CommandTable& table() const { return table_; }
  void bind(const CommandID& id, Handler handler);

  bool isTyping() const;
  bool isAvailable(const CommandInvocation& invocation, Route route) const;
  bool perform(const CommandInvocation& invocation, Route route);
  bool perform(const CommandID& id, std::optional<CommandArgument> argument, Route route);
  // By key, with the key event's time stamp (seconds of uptime) for handlers.
  bool perform(const CommandInvocation& invocation, const KeyEvent& keyEvent);
  // By MIDI: the event's host time moved onto the uptime clock by its age.
  bool perform(const CommandInvocation& invocation, int64_t eventHostNs, int64_t nowNs,
               double uptime);
  bool refusesWhileTyping(const CommandID& id) const;
  // The first command whose key in force matches the event, when it may run by key.
  KeyVerdict verdict(const KeyEvent& event) const;

  // Runs body on the main thread at the queue's next turn.
  static void onMainRunLoop(MainQueue& queue, std::function<void()> body);

  // The state provider. It hands out a shared state so that asking for
  // availability never copies the state.
  std::function<std::shared_ptr<const CommandState>()> state;
  std::function<TypingResponder*()> typingResponder;
  std::function<void()> applyTextHandler;
  std::function<bool()> escapeFirst;
  ResponderChain* responderChain = nullptr;

  // The last invocations performed, oldest first.
  std::vector<CommandInvocation> performed() const;
  int64_t performCount() const { return performCount_; }
  std::optional<Route> activeRoute() const { return activeRoute_; }
  std::optional<double> keyEventTimestamp() const { return keyEventTimestamp_; }

 private:
  bool typingNow() const;
  bool canCarryOut(const Command& command, bool hasHandler) const;
  bool available(const Command& command, const CommandInvocation& invocation, Route route,
                 bool hasHandler) const;

  CommandTable table_;
  // A ring of the last logCapacity invocations; the slots are reused, so
  // logging does not allocate once the ring has filled.
  std::vector<CommandInvocation> performed_;
  size_t performedNext_ = 0;
  int64_t performCount_ = 0;
  std::optional<Route> activeRoute_;
  std::optional<double> keyEventTimestamp_;
  std::unordered_map<CommandID, Handler> handlers_;
};

}  // namespace tavrin
