#pragma once

#include <algorithm>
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
// relaxed atomics, so a reader that overlaps a write throws its torn copy away
// instead of racing on plain memory. The fences are the release/acquire pair
// of the classic seqlock: on x86 they cost nothing, where full fences would
// cost a locked instruction each on the render thread.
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
    // Orders the odd sequence before every word of the new value: a reader
    // that sees any new word also sees the odd (or a later) sequence.
    std::atomic_thread_fence(std::memory_order_release);
    copyIn(value);
    seq_.store(s + 2);  // release: the words before the even sequence
  }

  // Spins only while a write is in progress (the length of one copy).
  T read() const noexcept {
    for (;;) {
      const int64_t s = seq_.load();
      if (s & 1) continue;
      T result = copyOut();
      // Keeps the second look at the sequence after the copy.
      std::atomic_thread_fence(std::memory_order_acquire);
      if (seq_.load() == s) return result;
    }
  }

  int64_t sequence() const noexcept { return seq_.load(); }

 private:
  static constexpr size_t kWords = (sizeof(T) + sizeof(uint64_t) - 1) / sizeof(uint64_t);
  using Slot = std::array<std::atomic<uint64_t>, kWords>;

  // Word by word straight between the record and the slot, so no staging
  // copy sits between them.
  void copyIn(const T& value) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    for (size_t i = 0; i < kWords; ++i) {
      uint64_t word = 0;
      std::memcpy(&word, bytes + i * 8, std::min<size_t>(8, sizeof(T) - i * 8));
      (*slot_)[i].store(word, std::memory_order_relaxed);
    }
  }
  T copyOut() const noexcept {
    T result;
    auto* bytes = reinterpret_cast<unsigned char*>(&result);
    for (size_t i = 0; i < kWords; ++i) {
      const uint64_t word = (*slot_)[i].load(std::memory_order_relaxed);
      std::memcpy(bytes + i * 8, &word, std::min<size_t>(8, sizeof(T) - i * 8));
    }
    return result;
  }

  AtomicInt64 seq_;
  std::unique_ptr<Slot> slot_;
};

}  // namespace tavrin
