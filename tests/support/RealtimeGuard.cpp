// Test-only guard: watches allocation, locking and file calls made on a thread
// while a RealtimeScope is open. Allocation is watched through the sanitizer's
// malloc hooks in sanitizer builds and by interposing malloc otherwise; locks
// and file calls are interposed here and forwarded to the next definition.
#include "support/RealtimeGuard.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <semaphore.h>
#include <stdarg.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "TavrinCore/realtime/RealtimeScope.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TAVRIN_GUARD_SANITIZER 1
// Declared by the sanitizer runtime (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

std::atomic<long> gAllocations{0};
std::atomic<long> gLocks{0};
std::atomic<long> gFileCalls{0};
char gFirst[64] = {};
std::atomic<bool> gFirstSet{false};
// The guard's own bookkeeping must not count itself.
thread_local int tReporting = 0;

void note(std::atomic<long>& counter, const char* what) {
  if (tReporting || !tavrin::RealtimeScope::active()) return;
  counter.fetch_add(1, std::memory_order_relaxed);
  bool expected = false;
  if (gFirstSet.compare_exchange_strong(expected, true)) {
    std::strncpy(gFirst, what, sizeof gFirst - 1);
  }
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace tavrin::test {

RealtimeViolations takeRealtimeViolations() {
  ++tReporting;
  RealtimeViolations v;
  v.allocations = gAllocations.exchange(0);
  v.locks = gLocks.exchange(0);
  v.fileCalls = gFileCalls.exchange(0);
  if (gFirstSet.exchange(false)) v.first = gFirst;
  std::memset(gFirst, 0, sizeof gFirst);
  --tReporting;
  return v;
}

}  // namespace tavrin::test

extern "C" {

#ifdef TAVRIN_GUARD_SANITIZER
static void guardMallocHook(const volatile void*, size_t) {
  note(gAllocations, "malloc");
}
static void guardFreeHook(const volatile void*) {
  note(gAllocations, "free");
}
__attribute__((constructor)) static void installGuardHooks() {
  __sanitizer_install_malloc_and_free_hooks(guardMallocHook, guardFreeHook);
}
#else
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);

void* malloc(size_t size) {
  note(gAllocations, "malloc");
  return __libc_malloc(size);
}
void free(void* p) {
  if (p) note(gAllocations, "free");
  __libc_free(p);
}
void* calloc(size_t n, size_t size) {
  note(gAllocations, "calloc");
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  note(gAllocations, "realloc");
  return __libc_realloc(p, size);
}
#endif

int pthread_mutex_lock(pthread_mutex_t* m) {
  static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
  note(gLocks, "pthread_mutex_lock");
  return real(m);
}

int sem_wait(sem_t* s) {
  static auto real = next<int (*)(sem_t*)>("sem_wait");
  note(gLocks, "sem_wait");
  return real(s);
}

int open(const char* path, int flags, ...) {
  static auto real = next<int (*)(const char*, int, ...)>("open");
  note(gFileCalls, "open");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  note(gFileCalls, "openat");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  return real(dir, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t count) {
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  note(gFileCalls, "read");
  return real(fd, buffer, count);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  note(gFileCalls, "write");
  return real(fd, buffer, count);
}

FILE* fopen(const char* path, const char* mode) {
  static auto real = next<FILE* (*)(const char*, const char*)>("fopen");
  note(gFileCalls, "fopen");
  return real(path, mode);
}

}  // extern "C"
