#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "TavrinCore/realtime/AtomicInt64.h"

namespace tavrin {

// One value of a plain record that exactly one thread writes and any thread
// reads without blocking the writer. The slot is copied word by word through
// relaxed atomics between full fences, so a reader that overlaps a write
// throws its torn copy away instead of racing on plain memory.
//
// Writer: one thread only (the render thread for both instances in the system).
// No allocation after construction; the writer never waits.
template <class T>
class SeqLocked {
  static_assert(std::is_trivially_copyable_v<T>, "SeqLocked holds plain records only");

 public:
  explicit SeqLocked(const T& initial = T{}) : seq_(0), slot_(new Slot) { copyIn(initial); }
  SeqLocked(const SeqLocked&) = delete;
  SeqLocked& operator=(const SeqLocked&) = delete;

  // Realtime safe.
  void write(const T& value) noexcept {
    const int64_t s = seq_.load();
    seq_.store(s + 1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    copyIn(value);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    seq_.store(s + 2);
  }

  // Spins only while a write is in progress (the length of one copy).
  T read() const noexcept {
    for (;;) {
      const int64_t s = seq_.load();
      if (s & 1) continue;
      T result = copyOut();
      std::atomic_thread_fence(std::memory_order_seq_cst);
      if (seq_.load() == s) return result;
    }
  }

  int64_t sequence() const noexcept { return seq_.load(); }

 private:
  static constexpr size_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
  using Slot = std::array<std::atomic<uint64_t>, kWords>;

  void copyIn(const T& value) noexcept {
    uint64_t words[kWords] = {};
    std::memcpy(words, &value, sizeof(T));
    for (size_t i = 0; i < kWords; ++i) (*slot_)[i].store(words[i], std::memory_order_relaxed);
  }
  T copyOut() const noexcept {
    uint64_t words[kWords];
    for (size_t i = 0; i < kWords; ++i) words[i] = (*slot_)[i].load(std::memory_order_relaxed);
    T result;
    std::memcpy(&result, words, sizeof(T));
    return result;
  }

  AtomicInt64 seq_;
  std::unique_ptr<Slot> slot_;
};

}  // namespace tavrin
