#include "TavrinCore/commands/CommandDispatcher.h"

#include <cassert>
#include <thread>

#include "TavrinCore/commands/PerformanceLock.h"

namespace tavrin {

namespace {

// The thread that made the first dispatcher is the main thread.
std::thread::id& mainThread() {
  static std::thread::id id = std::this_thread::get_id();
  return id;
}

// Restores a value when the scope ends, however it ends.
template <typename T>
class Restore {
 public:
  Restore(T& slot, T value) : slot_(slot), saved_(slot) { slot_ = std::move(value); }
  ~Restore() { slot_ = std::move(saved_); }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& slot_;
  T saved_;
};

}  // namespace

CommandDispatcher::CommandDispatcher(CommandTable table) : table_(std::move(table)) {
  (void)mainThread();
  state = [] { return CommandState(); };
  typingResponder = []() -> TypingResponder* { return nullptr; };
}

void CommandDispatcher::bind(const CommandID& id, Handler handler) {
  handlers_[id] = std::move(handler);
}

bool CommandDispatcher::typingNow() const {
  if (!typingResponder) return false;
  TypingResponder* responder = typingResponder();
  return responder && responder->isTextView();
}

bool CommandDispatcher::isTyping() const { return typingNow(); }

bool CommandDispatcher::canCarryOut(const Command& command) const {
  if (handlers_.count(command.id)) return true;
  if (command.id == CommandID::applyText && applyTextHandler) return true;
  // An action counts only when something on this platform's responder chain
  // implements it; otherwise the command would be reported as done while
  // nothing happened.
  for (const auto* action : {&command.responderSelector, &command.standardSelector}) {
    if (*action && responderChain && responderChain->canPerform(**action)) return true;
  }
  return false;
}

bool CommandDispatcher::isAvailable(const CommandInvocation& invocation, Route route) const {
  const Command* command = table_[invocation.id];
  if (!command) return false;
  bool gated = route == Route::key ||
               (route == Route::midi && !PerformanceLock::allows(invocation.id, PerformanceKeys::all));
  if (gated && typingNow()) {
    // The text view takes its own editing actions.
    if (command->responderSelector) return true;
    if (!command->firesWhileEditing) return false;
  }
  if (!canCarryOut(*command)) return false;
  CommandState current = state ? state() : CommandState();
  if (current.performanceOn && !PerformanceLock::allows(invocation.id, current.performanceKeys)) {
    return false;
  }
  if (command->isAvailableWithArgument) {
    return (*command->isAvailableWithArgument)(current, invocation.argument);
  }
  return command->isAvailable(current);
}

bool CommandDispatcher::perform(const CommandInvocation& invocation, Route route) {
  if (!isAvailable(invocation, route)) return false;
  const Command* command = table_[invocation.id];
  if (!command) return false;
  ++performCount_;
  performed_.push_back(invocation);
  while (performed_.size() > logCapacity) performed_.pop_front();

  Restore<std::optional<Route>> routeScope(activeRoute_, route);
  if (route != Route::button) {
    TypingResponder* responder = typingResponder ? typingResponder() : nullptr;
    if (responder && responder->isTextView() && command->responderSelector) {
      if (TypingResponder* again = typingResponder()) again->tryToPerform(*command->responderSelector);
      return true;
    }
    if (invocation.id == CommandID("transport.cancel-jump") && route == Route::key && escapeFirst) {
      if (escapeFirst()) return true;
    }
  }
  auto handler = handlers_.find(invocation.id);
  if (handler != handlers_.end()) {
    // A copy: the handler may rebind its own id while it runs.
    Handler run = handler->second;
    run(invocation.argument);
    return true;
  }
  if (invocation.id == CommandID::applyText && applyTextHandler) {
    auto run = applyTextHandler;
    run();
    return true;
  }
  const auto& action = command->responderSelector ? command->responderSelector : command->standardSelector;
  if (!action || !responderChain || !responderChain->canPerform(*action)) return false;
  responderChain->perform(*action);
  return true;
}

bool CommandDispatcher::perform(const CommandID& id, std::optional<CommandArgument> argument,
                                Route route) {
  return perform(CommandInvocation(id, std::move(argument)), route);
}

bool CommandDispatcher::perform(const CommandInvocation& invocation, const KeyEvent& keyEvent) {
  Restore<std::optional<double>> stamp(keyEventTimestamp_, keyEvent.timestamp);
  return perform(invocation, Route::key);
}

bool CommandDispatcher::perform(const CommandInvocation& invocation, int64_t eventHostNs,
                                int64_t nowNs, double uptime) {
  double age = static_cast<double>(nowNs - eventHostNs) / 1'000'000'000.0;
  Restore<std::optional<double>> stamp(keyEventTimestamp_, uptime - age);
  return perform(invocation, Route::midi);
}

bool CommandDispatcher::refusesWhileTyping(const CommandID& id) const {
  if (activeRoute_ == Route::button) return false;
  if (!typingNow()) return false;
  if (activeRoute_ == Route::midi && PerformanceLock::allows(id, PerformanceKeys::all)) return false;
  const Command* command = table_[id];
  if (!command) return true;
  return !command->firesWhileEditing;
}

CommandDispatcher::KeyVerdict CommandDispatcher::verdict(const KeyEvent& event) const {
  const Command* command = table_.commandMatching(event);
  if (!command) return {};
  CommandInvocation invocation(command->id);
  if (!isAvailable(invocation, Route::key)) return {};
  return {KeyVerdict::Kind::perform, std::move(invocation)};
}

void CommandDispatcher::onMainRunLoop(MainQueue& queue, std::function<void()> body) {
  queue.post([body = std::move(body)] {
    assert(std::this_thread::get_id() == mainThread() && "command work must run on the main thread");
    body();
  });
}

}  // namespace tavrin
