#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <ext/stdio_sync_filebuf.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "support/RealtimeGuard.h"

namespace tavrin {

namespace {

using test::RealtimeViolations;

enum class Kind { allocation, lock, wait, file, output };

long count(const RealtimeViolations& v, Kind kind) {
  switch (kind) {
    case Kind::allocation:
      return v.allocations;
    case Kind::lock:
      return v.locks;
    case Kind::wait:
      return v.waits;
    case Kind::file:
      return v.fileCalls;
    case Kind::output:
      return v.output;
  }
  return 0;
}

// What each case works on, made before the scope opens so that only the
// call under test happens inside it.
struct Things {
  std::mutex mutex;
  std::timed_mutex timedMutex;
  std::shared_mutex shared;
  std::mutex conditionMutex;
  std::unique_lock<std::mutex> conditionHold{conditionMutex};
  std::condition_variable condition;
  sem_t semaphore{};
  pthread_spinlock_t spin{};
  FILE* devNull = std::fopen("/dev/null", "w");
  int fd = ::open("/dev/null", O_RDWR);
  __gnu_cxx::stdio_sync_filebuf<char> buffer{devNull};
  std::ostream stream{&buffer};
  int* block = new int(5);

  Things() {
    ::sem_init(&semaphore, 0, 4);
    ::pthread_spin_init(&spin, PTHREAD_PROCESS_PRIVATE);
  }
  ~Things() {
    ::sem_destroy(&semaphore);
    ::pthread_spin_destroy(&spin);
    stream.flush();
    if (devNull) std::fclose(devNull);
    if (fd >= 0) ::close(fd);
    delete block;
  }
};

// Calls the C library through a pointer the compiler cannot see through, so
// it cannot turn one stdio call into another (fprintf into fputs, say).
template <class F>
F opaque(F f) {
  F volatile hidden = f;
  return hidden;
}

struct Case {
  const char* name;
  Kind kind;
  const char* first;  // the call the report must name
  std::function<void(Things&)> inject;
};

// Each case is one thing the render thread must never do, injected the way
// code would do it. ctest runs each case in a process of its own, so the
// call is the first of its kind in the process: the report must still name
// it, never the guard's own set-up.
const std::vector<Case>& cases() {
  using namespace std::chrono_literals;
  static const std::vector<Case> all = {
      {"new", Kind::allocation, "malloc",
       [](Things&) {
         auto p = std::make_unique<std::vector<int>>(100);
         asm volatile("" : : "g"(p.get()) : "memory");  // keep the allocation
       }},
      {"delete", Kind::allocation, "free",
       [](Things& t) {
         delete t.block;
         t.block = nullptr;
       }},
      {"lock", Kind::lock, "pthread_mutex_lock",
       [](Things& t) {
         t.mutex.lock();
         t.mutex.unlock();
       }},
      {"try_lock", Kind::lock, "pthread_mutex_trylock",
       [](Things& t) {
         if (t.mutex.try_lock()) t.mutex.unlock();
       }},
      // (A deadline on the system clock: ThreadSanitizer follows that form.)
      {"timed lock", Kind::lock, "pthread_mutex_timedlock",
       [](Things& t) {
         if (t.timedMutex.try_lock_until(std::chrono::system_clock::now() + 1ms))
           t.timedMutex.unlock();
       }},
      {"shared lock", Kind::lock, "pthread_rwlock_rdlock",
       [](Things& t) { std::shared_lock hold(t.shared); }},
      {"shared try_lock", Kind::lock, "pthread_rwlock_tryrdlock",
       [](Things& t) { std::shared_lock hold(t.shared, std::try_to_lock); }},
      {"exclusive lock of a shared mutex", Kind::lock, "pthread_rwlock_wrlock",
       [](Things& t) { std::unique_lock hold(t.shared); }},
      {"exclusive try_lock of a shared mutex", Kind::lock, "pthread_rwlock_trywrlock",
       [](Things& t) { std::unique_lock hold(t.shared, std::try_to_lock); }},
      {"spin lock", Kind::lock, "pthread_spin_lock",
       [](Things& t) {
         ::pthread_spin_lock(&t.spin);
         ::pthread_spin_unlock(&t.spin);
       }},
      {"semaphore wait", Kind::lock, "sem_wait", [](Things& t) { ::sem_wait(&t.semaphore); }},
      {"semaphore try", Kind::lock, "sem_trywait", [](Things& t) { ::sem_trywait(&t.semaphore); }},
      {"condition wait", Kind::wait, "pthread_cond_clockwait",
       [](Things& t) { t.condition.wait_for(t.conditionHold, 1ns); }},
      {"sleep_for", Kind::wait, "nanosleep", [](Things&) { std::this_thread::sleep_for(1ns); }},
      {"usleep", Kind::wait, "usleep", [](Things&) { ::usleep(0); }},
      {"sleep", Kind::wait, "sleep", [](Things&) { ::sleep(0); }},
      {"clock_nanosleep", Kind::wait, "clock_nanosleep",
       [](Things&) {
         const timespec none{0, 0};
         ::clock_nanosleep(CLOCK_MONOTONIC, 0, &none, nullptr);
       }},
      {"stat", Kind::file, "stat",
       [](Things&) {
         struct stat s {};
         ::stat("/", &s);
       }},
      {"lstat", Kind::file, "lstat",
       [](Things&) {
         struct stat s {};
         ::lstat("/", &s);
       }},
      {"fstat", Kind::file, "fstat",
       [](Things& t) {
         struct stat s {};
         ::fstat(t.fd, &s);
       }},
      {"filesystem exists", Kind::file, "stat",
       [](Things&) {
         std::error_code ignored;
         (void)std::filesystem::exists("/", ignored);
       }},
      {"open", Kind::file, "open",
       [](Things&) {
         const int fd = ::open("/dev/null", O_RDONLY);
         if (fd >= 0) ::close(fd);
       }},
      {"read", Kind::file, "read",
       [](Things& t) {
         char c;
         (void)!::read(t.fd, &c, 1);
       }},
      {"write", Kind::file, "write", [](Things& t) { (void)!::write(t.fd, "x", 1); }},
      {"fopen", Kind::file, "fopen",
       [](Things&) {
         if (FILE* f = std::fopen("/dev/null", "r")) std::fclose(f);
       }},
      {"fprintf", Kind::output, "fprintf",
       [](Things& t) { opaque (&std::fprintf)(t.devNull, "%d", 7); }},
      {"fprintf to stderr", Kind::output, "fprintf",
       [](Things&) { opaque (&std::fprintf)(stderr, "%s", ""); }},
      {"printf", Kind::output, "printf", [](Things&) { opaque (&std::printf)("%s", ""); }},
      {"fputs", Kind::output, "fputs", [](Things& t) { opaque (&std::fputs)("x", t.devNull); }},
      {"fwrite", Kind::output, "fwrite", [](Things& t) { std::fwrite("xy", 1, 2, t.devNull); }},
      {"fflush", Kind::output, "fflush", [](Things& t) { std::fflush(t.devNull); }},
      {"iostream", Kind::output, "putc", [](Things& t) { t.stream << 'x'; }},
  };
  return all;
}

}  // namespace

// The guard must catch what the render thread must never do; otherwise every
// realtime test would pass for nothing.
class RealtimeGuardCatches : public testing::TestWithParam<size_t> {};

TEST_P(RealtimeGuardCatches, EachKindOfViolationAndNamesTheCall) {
  const Case& c = cases()[GetParam()];
  SCOPED_TRACE(c.name);
  Things things;
  test::takeRealtimeViolations();
  {
    RealtimeScope scope;
    c.inject(things);
  }
  const auto v = test::takeRealtimeViolations();
  EXPECT_GE(count(v, c.kind), 1) << test::describe(v);
  EXPECT_EQ(v.first, c.first) << test::describe(v);
}

INSTANTIATE_TEST_SUITE_P(Injections, RealtimeGuardCatches,
                         testing::Range<size_t>(0, cases().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           std::string name = cases()[info.param].name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(RealtimeGuard, CatchesCallsOnEveryThreadInsideAScope) {
  std::mutex mutex;
  test::takeRealtimeViolations();
  std::thread other([&] {
    RealtimeScope scope;
    std::lock_guard hold(mutex);
  });
  other.join();
  EXPECT_EQ(test::takeRealtimeViolations().locks, 1);
}

TEST(RealtimeGuard, IgnoresTheSameCallsOutsideAScope) {
  test::takeRealtimeViolations();
  Things things;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    c.inject(things);
  }
  auto p = std::make_unique<int>(3);
  EXPECT_EQ(*p, 3);
  const auto v = test::takeRealtimeViolations();
  EXPECT_EQ(v.total(), 0) << test::describe(v);
}

TEST(RealtimeGuard, CountsEachCallOnceAndStartsAfreshWhenTaken) {
  std::mutex mutex;
  test::takeRealtimeViolations();
  {
    RealtimeScope scope;
    for (int i = 0; i < 3; ++i) {
      mutex.lock();
      mutex.unlock();
    }
  }
  const auto v = test::takeRealtimeViolations();
  EXPECT_EQ(v.locks, 3);
  EXPECT_EQ(v.total(), 3) << test::describe(v);
  EXPECT_EQ(v.first, "pthread_mutex_lock");
  const auto again = test::takeRealtimeViolations();
  EXPECT_EQ(again.total(), 0);
  EXPECT_EQ(again.first, "");
}

}  // namespace tavrin
