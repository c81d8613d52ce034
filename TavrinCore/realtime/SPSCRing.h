#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "TavrinCore/realtime/AtomicInt64.h"

namespace tavrin {

// The one queue between threads that must not lock: one producer thread, one
// consumer thread, fixed capacity, no allocation after construction. Every
// slot is usable (no slot kept free) and the capacity need not be a power of
// two. head counts pushes, tail counts pops; both only grow.
template <class Element>
class SPSCRing {
 public:
  SPSCRing(int64_t capacity, const Element& filler) : capacity_(capacity), head_(0), tail_(0) {
    if (capacity < 1) std::abort();  // a programming error, never from input
    buffer_ = std::make_unique<Element[]>(static_cast<size_t>(capacity));
    for (int64_t i = 0; i < capacity; ++i) buffer_[static_cast<size_t>(i)] = filler;
  }
  SPSCRing(const SPSCRing&) = delete;
  SPSCRing& operator=(const SPSCRing&) = delete;

  // Producer only. False, and nothing changed, when the ring is full.
  bool push(const Element& element) noexcept {
    const int64_t h = head_.load();
    const int64_t t = tail_.load();
    if (h - t >= capacity_) return false;
    buffer_[static_cast<size_t>(h % capacity_)] = element;
    head_.store(h + 1);
    return true;
  }

  // Consumer only. The oldest element not yet popped, or nothing when empty.
  std::optional<Element> pop() noexcept {
    const int64_t t = tail_.load();
    const int64_t h = head_.load();
    if (t >= h) return std::nullopt;
    Element result = buffer_[static_cast<size_t>(t % capacity_)];
    tail_.store(t + 1);
    return result;
  }

  // Snapshots; may be stale by the time they are used.
  int64_t count() const noexcept {
    const int64_t h = head_.load();
    return h - tail_.load();
  }
  bool isEmpty() const noexcept {
    const int64_t h = head_.load();
    return h == tail_.load();
  }
  int64_t capacity() const noexcept { return capacity_; }
  int64_t pushed() const noexcept { return head_.load(); }
  int64_t popped() const noexcept { return tail_.load(); }

 private:
  int64_t capacity_;
  std::unique_ptr<Element[]> buffer_;
  AtomicInt64 head_;
  AtomicInt64 tail_;
};

}  // namespace tavrin
