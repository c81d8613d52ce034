// Lock-free hand-offs against their locked equivalents, in one run: the ring
// and the sequence lock must beat a mutex-guarded deque and value.
#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>

#include "TavrinCore/realtime/SPSCRing.h"
#include "TavrinCore/realtime/SeqLocked.h"

namespace {

struct Command {
  int64_t kind = 0;
  int64_t sample = 0;
  double value = 0;
};

struct Status {
  int64_t songFrame = 0;
  int64_t sample = 0;
  double tempo = 120;
  int32_t bar = 0;
  bool playing = false;
};

void BM_RingPushPop(benchmark::State& state) {
  tavrin::SPSCRing<Command> ring(256, Command{});
  Command c{1, 2, 3.0};
  for (auto _ : state) {
    ring.push(c);
    auto out = ring.pop();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RingPushPop);

void BM_MutexDequePushPop(benchmark::State& state) {
  std::mutex mutex;
  std::deque<Command> deque;
  Command c{1, 2, 3.0};
  for (auto _ : state) {
    {
      std::lock_guard lock(mutex);
      deque.push_back(c);
    }
    Command out;
    {
      std::lock_guard lock(mutex);
      out = deque.front();
      deque.pop_front();
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MutexDequePushPop);

void BM_SeqLockWriteRead(benchmark::State& state) {
  tavrin::SeqLocked<Status> lock;
  Status s;
  for (auto _ : state) {
    ++s.songFrame;
    lock.write(s);
    auto out = lock.read();
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_SeqLockWriteRead);

void BM_MutexValueWriteRead(benchmark::State& state) {
  std::mutex mutex;
  Status value, s;
  for (auto _ : state) {
    ++s.songFrame;
    {
      std::lock_guard lock(mutex);
      value = s;
    }
    Status out;
    {
      std::lock_guard lock(mutex);
      out = value;
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MutexValueWriteRead);

}  // namespace
