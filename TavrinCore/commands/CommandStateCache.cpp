#include "TavrinCore/commands/CommandStateCache.h"

namespace tavrin {

CommandStateCache::CommandStateCache(Build build, MainQueue& queue)
    : build_(std::move(build)), queue_(queue) {}

EventIdentity CommandStateCache::identity(const AppEvent& event) {
  switch (event.type) {
    case AppEvent::Type::mouse:
      return {event.eventNumber, event.timestamp};
    case AppEvent::Type::key:
      return {event.keyCode, event.timestamp};
    case AppEvent::Type::other:
      return {0, event.timestamp};
  }
  return {0, event.timestamp};
}

std::shared_ptr<const CommandState> CommandStateCache::state(int64_t version) {
  std::optional<EventIdentity> event = currentEvent ? currentEvent() : std::nullopt;
  if (shared_->cached && cachedVersion_ == version && cachedEvent_ == event) {
    return shared_->cached;
  }
  auto built = std::make_shared<const CommandState>(build_());
  ++builds_;
  shared_->cached = built;
  cachedVersion_ = version;
  cachedEvent_ = event;
  if (!shared_->flushScheduled) {
    shared_->flushScheduled = true;
    std::weak_ptr<Shared> weak = shared_;
    queue_.post([weak] {
      if (auto shared = weak.lock()) {
        shared->flushScheduled = false;
        shared->cached = nullptr;
      }
    });
  }
  return built;
}

void CommandStateCache::invalidate() {
  shared_->cached = nullptr;
}

}  // namespace tavrin
