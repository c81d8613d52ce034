#include "TavrinCore/engine/UndoClock.h"

#include <atomic>

namespace tavrin::UndoClock {

namespace {
std::atomic<int64_t> counter{0};
}  // namespace

int64_t next() {
  return counter.fetch_add(1) + 1;
}

}  // namespace tavrin::UndoClock
