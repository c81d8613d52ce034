#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

extern "C" {
// Stores a 64-bit value into a cell with sequentially consistent ordering.
// Used to set freshly allocated index cells to 0.
void tv_atomic_store_i64(int64_t* cell, int64_t value);
}

namespace tavrin {

// One 64-bit integer shared between threads without locks. The value lives in
// a separately allocated cell whose address never changes, so every atomic
// instruction works on a fixed 8-byte cell. Create on the main side; realtime
// threads only load, store, add and compare.
class AtomicInt64 {
 public:
  explicit AtomicInt64(int64_t value = 0);
  ~AtomicInt64();
  AtomicInt64(const AtomicInt64&) = delete;
  AtomicInt64& operator=(const AtomicInt64&) = delete;

  // Acquire load.
  int64_t load() const noexcept { return cell().load(std::memory_order_acquire); }
  // Release store. A load followed by a store is not atomic as a whole: any
  // cell more than one thread changes goes through add() or compareAndSwap().
  void store(int64_t value) noexcept { cell().store(value, std::memory_order_release); }
  // Adds atomically; returns the value held before the addition.
  int64_t add(int64_t delta) noexcept { return cell().fetch_add(delta, std::memory_order_seq_cst); }
  bool compareAndSwap(int64_t expected, int64_t desired) noexcept {
    return cell().compare_exchange_strong(expected, desired, std::memory_order_seq_cst);
  }
  // Stores and returns the value held before, in one atomic step.
  int64_t exchange(int64_t value) noexcept {
    return cell().exchange(value, std::memory_order_acq_rel);
  }

 private:
  std::atomic<int64_t>& cell() const noexcept { return *storage_; }
  std::atomic<int64_t>* storage_;
};

static_assert(std::atomic<int64_t>::is_always_lock_free);

}  // namespace tavrin
