#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "TavrinCore/commands/CommandState.h"
#include "TavrinCore/platform/MainQueue.h"

namespace tavrin {

// The identity of the application event being handled: for mouse events their
// event number, for key events their key code, else 0; and the time stamp.
struct EventIdentity {
  int64_t number = 0;
  double time = 0.0;
  bool operator==(const EventIdentity&) const = default;
};

// An application event as far as its identity goes.
struct AppEvent {
  enum class Type { mouse, key, other };
  Type type = Type::other;
  int64_t eventNumber = 0;
  int64_t keyCode = 0;
  double timestamp = 0.0;
};

// Keeps one built command state for as long as the main thread handles one
// event without performing a command, so a menu asking for each of its items
// builds once. Main thread only.
class CommandStateCache {
 public:
  using Build = std::function<CommandState()>;
  // The event being handled now; none outside an event. The interface
  // installs it; without one every query counts as "no event".
  using CurrentEvent = std::function<std::optional<EventIdentity>()>;

  CommandStateCache(Build build, MainQueue& queue);

  // Shared, so that every question of one event reads the same built state
  // without copying it.
  std::shared_ptr<const CommandState> state(int64_t version);
  void invalidate();
  static EventIdentity identity(const AppEvent& event);

  CurrentEvent currentEvent;

  int64_t builds() const { return builds_; }
  bool hasCached() const { return shared_->cached != nullptr; }
  bool flushScheduled() const { return shared_->flushScheduled; }

 private:
  // What the queued flush reaches; it holds this weakly, so a flush that runs
  // after the cache is gone does nothing.
  struct Shared {
    std::shared_ptr<const CommandState> cached;
    bool flushScheduled = false;
  };

  Build build_;
  MainQueue& queue_;
  int64_t builds_ = 0;
  int64_t cachedVersion_ = 0;
  std::optional<EventIdentity> cachedEvent_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace tavrin
