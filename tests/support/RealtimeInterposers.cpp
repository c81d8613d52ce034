// The C functions the render thread must never reach, defined in the test
// program so that they come before the C library (and the sanitizer runtime)
// for every caller, shared libraries included (test programs export their
// symbols). Each one tells the guard and forwards to the next definition.
//
// This file deliberately includes no C or C++ library header that declares
// these functions: pointers are passed through as they are, so the
// definitions need not match each library's exact declarations.
#include <dlfcn.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/types.h>

#include "TavrinCore/realtime/RealtimeScope.h"
#include "support/RealtimeGuardHooks.h"

// The definitions below take plain pointers where the C library's take its
// own types; the compilers know some of these functions as built-ins.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wincompatible-library-redeclaration"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wbuiltin-declaration-mismatch"
#endif

namespace {

using tavrin::test::guard::Kind;

// Every interposed function that forwards: kind, return type, name,
// parameters, arguments. The version is asked for where the C library keeps
// an older one beside the current (the condition variables).
#define TAVRIN_GUARDED_CALLS(X)                                                                  \
  X(lock, int, pthread_mutex_lock, (void* m), (m))                                               \
  X(lock, int, pthread_mutex_trylock, (void* m), (m))                                            \
  X(lock, int, pthread_mutex_timedlock, (void* m, const void* t), (m, t))                        \
  X(lock, int, pthread_mutex_clocklock, (void* m, int c, const void* t), (m, c, t))              \
  X(lock, int, pthread_rwlock_rdlock, (void* l), (l))                                            \
  X(lock, int, pthread_rwlock_wrlock, (void* l), (l))                                            \
  X(lock, int, pthread_rwlock_tryrdlock, (void* l), (l))                                         \
  X(lock, int, pthread_rwlock_trywrlock, (void* l), (l))                                         \
  X(lock, int, pthread_rwlock_timedrdlock, (void* l, const void* t), (l, t))                     \
  X(lock, int, pthread_rwlock_timedwrlock, (void* l, const void* t), (l, t))                     \
  X(lock, int, pthread_rwlock_clockrdlock, (void* l, int c, const void* t), (l, c, t))           \
  X(lock, int, pthread_rwlock_clockwrlock, (void* l, int c, const void* t), (l, c, t))           \
  X(lock, int, pthread_spin_lock, (void* l), (l))                                                \
  X(lock, int, pthread_spin_trylock, (void* l), (l))                                             \
  X(lock, int, sem_wait, (void* s), (s))                                                         \
  X(lock, int, sem_trywait, (void* s), (s))                                                      \
  X(lock, int, sem_timedwait, (void* s, const void* t), (s, t))                                  \
  X(lock, int, sem_clockwait, (void* s, int c, const void* t), (s, c, t))                        \
  X(wait, int, pthread_cond_wait, (void* v, void* m), (v, m))                                    \
  X(wait, int, pthread_cond_timedwait, (void* v, void* m, const void* t), (v, m, t))             \
  X(wait, int, pthread_cond_clockwait, (void* v, void* m, int c, const void* t), (v, m, c, t))   \
  X(wait, int, pthread_join, (unsigned long t, void** r), (t, r))                                \
  X(wait, int, nanosleep, (const void* t, void* r), (t, r))                                      \
  X(wait, int, clock_nanosleep, (int c, int f, const void* t, void* r), (c, f, t, r))            \
  X(wait, int, usleep, (unsigned u), (u))                                                        \
  X(wait, unsigned, sleep, (unsigned s), (s))                                                    \
  X(file, int, creat, (const char* p, mode_t m), (p, m))                                         \
  X(file, int, creat64, (const char* p, mode_t m), (p, m))                                       \
  X(file, ssize_t, read, (int fd, void* b, size_t n), (fd, b, n))                                \
  X(file, ssize_t, write, (int fd, const void* b, size_t n), (fd, b, n))                         \
  X(file, ssize_t, pread, (int fd, void* b, size_t n, off_t o), (fd, b, n, o))                   \
  X(file, ssize_t, pread64, (int fd, void* b, size_t n, off_t o), (fd, b, n, o))                 \
  X(file, ssize_t, pwrite, (int fd, const void* b, size_t n, off_t o), (fd, b, n, o))            \
  X(file, ssize_t, pwrite64, (int fd, const void* b, size_t n, off_t o), (fd, b, n, o))          \
  X(file, ssize_t, readv, (int fd, const void* v, int n), (fd, v, n))                            \
  X(file, ssize_t, writev, (int fd, const void* v, int n), (fd, v, n))                           \
  X(file, int, close, (int fd), (fd))                                                            \
  X(file, int, fsync, (int fd), (fd))                                                            \
  X(file, int, fdatasync, (int fd), (fd))                                                        \
  X(file, int, access, (const char* p, int m), (p, m))                                           \
  X(file, int, faccessat, (int d, const char* p, int m, int f), (d, p, m, f))                    \
  X(file, int, stat, (const char* p, void* s), (p, s))                                           \
  X(file, int, stat64, (const char* p, void* s), (p, s))                                         \
  X(file, int, lstat, (const char* p, void* s), (p, s))                                          \
  X(file, int, lstat64, (const char* p, void* s), (p, s))                                        \
  X(file, int, fstat, (int fd, void* s), (fd, s))                                                \
  X(file, int, fstat64, (int fd, void* s), (fd, s))                                              \
  X(file, int, fstatat, (int d, const char* p, void* s, int f), (d, p, s, f))                    \
  X(file, int, fstatat64, (int d, const char* p, void* s, int f), (d, p, s, f))                  \
  X(file, int, statx, (int d, const char* p, int f, unsigned m, void* s), (d, p, f, m, s))       \
  X(file, void*, fopen, (const char* p, const char* m), (p, m))                                  \
  X(file, void*, fopen64, (const char* p, const char* m), (p, m))                                \
  X(file, void*, fdopen, (int fd, const char* m), (fd, m))                                       \
  X(file, void*, freopen, (const char* p, const char* m, void* f), (p, m, f))                    \
  X(file, int, fclose, (void* f), (f))                                                           \
  X(file, size_t, fread, (void* b, size_t s, size_t n, void* f), (b, s, n, f))                   \
  X(file, char*, fgets, (char* b, int n, void* f), (b, n, f))                                    \
  X(output, int, vfprintf, (void* f, const char* fmt, va_list a), (f, fmt, a))                   \
  X(output, int, vprintf, (const char* fmt, va_list a), (fmt, a))                                \
  X(output, int, vdprintf, (int fd, const char* fmt, va_list a), (fd, fmt, a))                   \
  X(output, int, __vfprintf_chk, (void* f, int g, const char* fmt, va_list a), (f, g, fmt, a))   \
  X(output, int, __vprintf_chk, (int g, const char* fmt, va_list a), (g, fmt, a))                \
  X(output, int, fputs, (const char* s, void* f), (s, f))                                        \
  X(output, int, fputs_unlocked, (const char* s, void* f), (s, f))                               \
  X(output, int, puts, (const char* s), (s))                                                     \
  X(output, int, fputc, (int c, void* f), (c, f))                                                \
  X(output, int, putc, (int c, void* f), (c, f))                                                 \
  X(output, int, putchar, (int c), (c))                                                          \
  X(output, size_t, fwrite, (const void* b, size_t s, size_t n, void* f), (b, s, n, f))          \
  X(output, size_t, fwrite_unlocked, (const void* b, size_t s, size_t n, void* f), (b, s, n, f)) \
  X(output, int, fflush, (void* f), (f))                                                         \
  X(output, void, perror, (const char* s), (s))

// Interposed by hand (variadic, or allocation): only their real functions
// are looked up here.
#define TAVRIN_GUARDED_BY_HAND(X) \
  X(open)                         \
  X(open64)                       \
  X(openat)                       \
  X(openat64)                     \
  X(posix_memalign)               \
  X(aligned_alloc)                \
  X(memalign)                     \
  X(valloc)

enum Slot : int {
#define TAVRIN_SLOT(kind, ret, name, params, args) slot_##name,
  TAVRIN_GUARDED_CALLS(TAVRIN_SLOT)
#undef TAVRIN_SLOT
#define TAVRIN_SLOT(name) slot_##name,
      TAVRIN_GUARDED_BY_HAND(TAVRIN_SLOT)
#undef TAVRIN_SLOT
          slotCount
};

const char* const kNames[slotCount] = {
#define TAVRIN_NAME(kind, ret, name, params, args) #name,
    TAVRIN_GUARDED_CALLS(TAVRIN_NAME)
#undef TAVRIN_NAME
#define TAVRIN_NAME(name) #name,
        TAVRIN_GUARDED_BY_HAND(TAVRIN_NAME)
#undef TAVRIN_NAME
};

void* gReal[slotCount] = {};

// The condition variables of the C library come in two versions, and the
// older one takes a different layout. A sanitizer's own definition (which
// must be called, so it sees the mutex released and taken again) comes
// unversioned; the C library's is asked for by version.
const char* versionOf(int slot) {
  switch (slot) {
    case slot_pthread_cond_wait:
    case slot_pthread_cond_timedwait:
      return "GLIBC_2.3.2";
    default:
      return nullptr;
  }
}

void* lookUp(int slot) {
  // Looking up allocates and may lock inside the dynamic linker: that is the
  // guard's own work, never the code under test's.
  const tavrin::test::guard::Quiet quiet;
  void* found = dlsym(RTLD_NEXT, kNames[slot]);
  if (const char* version = versionOf(slot)) {
    Dl_info where{};
    const bool inCLibrary = found && dladdr(found, &where) && where.dli_fname &&
                            __builtin_strstr(where.dli_fname, "/libc.so") != nullptr;
    if (!found || inCLibrary) {
      if (void* versioned = dlvsym(RTLD_NEXT, kNames[slot], version)) found = versioned;
    }
  }
  return found;
}

// Every real function is found before main runs, so no lookup ever happens
// inside a realtime scope (where it would be reported as the code's own
// allocation, hiding the call that was really made). A call that comes before
// this (from another constructor) looks its function up on the spot.
__attribute__((constructor(101))) void lookUpEverything() {
  for (int slot = 0; slot < slotCount; ++slot)
    if (!__atomic_load_n(&gReal[slot], __ATOMIC_ACQUIRE))
      __atomic_store_n(&gReal[slot], lookUp(slot), __ATOMIC_RELEASE);
}

template <class F>
F real(Slot slot) {
  void* f = __atomic_load_n(&gReal[slot], __ATOMIC_ACQUIRE);
  if (!f) {
    f = lookUp(slot);
    __atomic_store_n(&gReal[slot], f, __ATOMIC_RELEASE);
  }
  return reinterpret_cast<F>(f);
}

inline void noteCall(Kind kind, const char* what) {
  if (tavrin::RealtimeScope::active()) tavrin::test::guard::note(kind, what);
}

// open's third argument is there only when a file may be created.
constexpr int kCreate = 0100;          // O_CREAT
constexpr int kTemporary = 020000000;  // __O_TMPFILE
mode_t modeArgument(int flags, va_list args) {
  return (flags & kCreate) || (flags & kTemporary) == kTemporary
             ? static_cast<mode_t>(va_arg(args, int))
             : 0;
}

}  // namespace

extern "C" {

#define TAVRIN_DEFINE(kind, ret, name, params, args) \
  ret name params {                                  \
    noteCall(Kind::kind, #name);                     \
    return real<ret(*) params>(slot_##name) args;    \
  }
TAVRIN_GUARDED_CALLS(TAVRIN_DEFINE)
#undef TAVRIN_DEFINE

int open(const char* path, int flags, ...) {
  noteCall(Kind::file, "open");
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  return real<int (*)(const char*, int, ...)>(slot_open)(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  noteCall(Kind::file, "open64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  return real<int (*)(const char*, int, ...)>(slot_open64)(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  noteCall(Kind::file, "openat");
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  return real<int (*)(int, const char*, int, ...)>(slot_openat)(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  noteCall(Kind::file, "openat64");
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeArgument(flags, args);
  va_end(args);
  return real<int (*)(int, const char*, int, ...)>(slot_openat64)(dir, path, flags, mode);
}

int fprintf(void* file, const char* format, ...) {
  noteCall(Kind::output, "fprintf");
  va_list args;
  va_start(args, format);
  const int n = real<int (*)(void*, const char*, va_list)>(slot_vfprintf)(file, format, args);
  va_end(args);
  return n;
}

int printf(const char* format, ...) {
  noteCall(Kind::output, "printf");
  va_list args;
  va_start(args, format);
  const int n = real<int (*)(const char*, va_list)>(slot_vprintf)(format, args);
  va_end(args);
  return n;
}

int dprintf(int fd, const char* format, ...) {
  noteCall(Kind::output, "dprintf");
  va_list args;
  va_start(args, format);
  const int n = real<int (*)(int, const char*, va_list)>(slot_vdprintf)(fd, format, args);
  va_end(args);
  return n;
}

int __fprintf_chk(void* file, int flag, const char* format, ...) {
  noteCall(Kind::output, "fprintf");
  va_list args;
  va_start(args, format);
  const int n = real<int (*)(void*, int, const char*, va_list)>(slot___vfprintf_chk)(file, flag,
                                                                                     format, args);
  va_end(args);
  return n;
}

int __printf_chk(int flag, const char* format, ...) {
  noteCall(Kind::output, "printf");
  va_list args;
  va_start(args, format);
  const int n = real<int (*)(int, const char*, va_list)>(slot___vprintf_chk)(flag, format, args);
  va_end(args);
  return n;
}

#ifndef TAVRIN_GUARD_SANITIZER
// Plain builds: allocation is counted here (sanitizer builds count it through
// the runtime's hooks). Aligned allocation forwards to the next definition,
// the rest to the C library's own entry points (looking those up would itself
// allocate).
int posix_memalign(void** out, size_t alignment, size_t size) {
  noteCall(Kind::allocation, "posix_memalign");
  return real<int (*)(void**, size_t, size_t)>(slot_posix_memalign)(out, alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  noteCall(Kind::allocation, "aligned_alloc");
  return real<void* (*)(size_t, size_t)>(slot_aligned_alloc)(alignment, size);
}

void* memalign(size_t alignment, size_t size) {
  noteCall(Kind::allocation, "memalign");
  return real<void* (*)(size_t, size_t)>(slot_memalign)(alignment, size);
}

void* valloc(size_t size) {
  noteCall(Kind::allocation, "valloc");
  return real<void* (*)(size_t)>(slot_valloc)(size);
}

void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);

void* malloc(size_t size) {
  noteCall(Kind::allocation, "malloc");
  return __libc_malloc(size);
}
void free(void* p) {
  if (p) noteCall(Kind::allocation, "free");
  __libc_free(p);
}
void* calloc(size_t n, size_t size) {
  noteCall(Kind::allocation, "calloc");
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t size) {
  noteCall(Kind::allocation, "realloc");
  return __libc_realloc(p, size);
}
#endif

}  // extern "C"
