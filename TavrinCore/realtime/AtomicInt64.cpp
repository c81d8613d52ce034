#include "TavrinCore/realtime/AtomicInt64.h"

#include <new>

extern "C" void tv_atomic_store_i64(int64_t* cell, int64_t value) {
  std::atomic_ref<int64_t>(*cell).store(value, std::memory_order_seq_cst);
}

namespace tavrin {

AtomicInt64::AtomicInt64(int64_t value) : storage_(new std::atomic<int64_t>(0)) {
  storage_->store(value, std::memory_order_seq_cst);
}

AtomicInt64::~AtomicInt64() {
  delete storage_;
}

}  // namespace tavrin
