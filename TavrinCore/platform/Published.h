#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tavrin {

// Keeps a subscription alive; dropping it (or calling cancel()) unsubscribes.
// Safe to outlive the signal it came from.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      cancel();
      cancel_ = std::exchange(other.cancel_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { cancel(); }

  void cancel() {
    if (cancel_) std::exchange(cancel_, nullptr)();
  }

 private:
  std::function<void()> cancel_;
};

// A list of callbacks called in subscription order. Main thread only.
// A callback may unsubscribe itself or others while the signal is emitted.
template <class... Args>
class Signal {
 public:
  using Callback = std::function<void(const Args&...)>;

  Signal() : state_(std::make_shared<State>()) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Subscription subscribe(Callback callback) {
    const uint64_t id = state_->nextId++;
    state_->slots.push_back({id, std::make_shared<Callback>(std::move(callback))});
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto state = weak.lock())
        std::erase_if(state->slots, [id](auto& s) { return s.id == id; });
    });
  }

  void emit(const Args&... args) const {
    // Copy first so that callbacks may subscribe or unsubscribe freely.
    auto slots = state_->slots;
    for (auto& slot : slots) {
      const bool stillThere = std::any_of(state_->slots.begin(), state_->slots.end(),
                                          [&](auto& s) { return s.id == slot.id; });
      if (stillThere) (*slot.callback)(args...);
    }
  }

  size_t subscriberCount() const { return state_->slots.size(); }

 private:
  struct Slot {
    uint64_t id;
    std::shared_ptr<Callback> callback;
  };
  struct State {
    std::vector<Slot> slots;
    uint64_t nextId = 0;
  };
  std::shared_ptr<State> state_;
};

// A published value: subscribers hear a "will change" notice before each set
// and the new value after it. Every set notifies, even with an equal value,
// unless setIfChanged() is used.
template <class T>
class Published {
 public:
  Published() = default;
  explicit Published(T initial) : value_(std::move(initial)) {}

  const T& value() const { return value_; }
  const T& operator*() const { return value_; }
  const T* operator->() const { return &value_; }

  void set(T newValue) {
    willChange_.emit();
    value_ = std::move(newValue);
    didChange_.emit(value_);
  }
  bool setIfChanged(T newValue) {
    if (value_ == newValue) return false;
    set(std::move(newValue));
    return true;
  }

  // Called with the new value after each set.
  [[nodiscard]] Subscription subscribe(std::function<void(const T&)> callback) {
    return didChange_.subscribe(std::move(callback));
  }
  // Called before each set, while value() still holds the old value.
  [[nodiscard]] Subscription onWillChange(std::function<void()> callback) {
    return willChange_.subscribe([callback = std::move(callback)] { callback(); });
  }

 private:
  T value_{};
  Signal<> willChange_;
  Signal<T> didChange_;
};

}  // namespace tavrin
