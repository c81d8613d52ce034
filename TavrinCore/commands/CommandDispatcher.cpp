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
  state = [] {
    static const auto defaults = std::make_shared<const CommandState>();
    return defaults;
  };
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

bool CommandDispatcher::isTyping() const {
  return typingNow();
}

std::vector<CommandInvocation> CommandDispatcher::performed() const {
  std::vector<CommandInvocation> out;
  out.reserve(performed_.size());
  size_t start = performed_.size() < logCapacity ? 0 : performedNext_;
  for (size_t i = 0; i < performed_.size(); ++i)
    out.push_back(performed_[(start + i) % performed_.size()]);
  return out;
}

bool CommandDispatcher::canCarryOut(const Command& command, bool hasHandler) const {
  if (hasHandler) return true;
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
  return available(*command, invocation, route, handlers_.count(invocation.id) > 0);
}

bool CommandDispatcher::available(const Command& command, const CommandInvocation& invocation,
                                  Route route, bool hasHandler) const {
  bool gated =
      route == Route::key ||
      (route == Route::midi && !PerformanceLock::allows(invocation.id, PerformanceKeys::all));
  if (gated && typingNow()) {
    // The text view takes its own editing actions.
    if (command.responderSelector) return true;
    if (!command.firesWhileEditing) return false;
  }
  if (!canCarryOut(command, hasHandler)) return false;
  std::shared_ptr<const CommandState> held = state ? state() : nullptr;
  static const CommandState defaults;
  const CommandState& current = held ? *held : defaults;
  if (current.performanceOn && !PerformanceLock::allows(invocation.id, current.performanceKeys)) {
    return false;
  }
  if (command.isAvailableWithArgument) {
    return (*command.isAvailableWithArgument)(current, invocation.argument);
  }
  return command.isAvailable(current);
}

bool CommandDispatcher::perform(const CommandInvocation& invocation, Route route) {
  const Command* command = table_[invocation.id];
  if (!command) return false;
  auto handler = handlers_.find(invocation.id);
  if (!available(*command, invocation, route, handler != handlers_.end())) return false;
  ++performCount_;
  if (performed_.size() < logCapacity) {
    performed_.push_back(invocation);
    performedNext_ = performed_.size() % logCapacity;
  } else {
    performed_[performedNext_] = invocation;
    performedNext_ = (performedNext_ + 1) % logCapacity;
  }

  Restore<std::optional<Route>> routeScope(activeRoute_, route);
  if (route != Route::button) {
    TypingResponder* responder = typingResponder ? typingResponder() : nullptr;
    if (responder && responder->isTextView() && command->responderSelector) {
      if (TypingResponder* again = typingResponder())
        again->tryToPerform(*command->responderSelector);
      return true;
    }
    if (invocation.id == CommandID("transport.cancel-jump") && route == Route::key && escapeFirst) {
      if (escapeFirst()) return true;
    }
  }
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
  const auto& action =
      command->responderSelector ? command->responderSelector : command->standardSelector;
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
  if (activeRoute_ == Route::midi && PerformanceLock::allows(id, PerformanceKeys::all))
    return false;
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
    assert(std::this_thread::get_id() == mainThread() &&
           "command work must run on the main thread");
    body();
  });
}

}  // namespace tavrin
