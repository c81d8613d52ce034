#include "TavrinCore/platform/Uuid.h"

#include <pthread.h>
#include <sys/random.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tavrin {

namespace {

// Reading a lane of a few thousand lines makes a few thousand ids. libuuid asks the kernel
// for 16 bytes each time (and reseeds its fallback generator), which dominated the read. One
// getrandom call per 4 KiB of ids per thread gives the same kernel randomness at a fraction of
// the cost. A forked child must not hand out the ids its parent still holds, so a fork
// empties every thread's pool.
std::atomic<uint64_t> forkGeneration{0};

void afterForkInChild() {
  forkGeneration.fetch_add(1, std::memory_order_relaxed);
}

struct RandomPool {
  static constexpr size_t kSize = 4096;
  uint8_t bytes[kSize];
  size_t used = kSize;
  uint64_t generation = 0;

  bool take(uint8_t* out, size_t count) {
    static const bool registered = pthread_atfork(nullptr, nullptr, afterForkInChild) == 0;
    const uint64_t now = forkGeneration.load(std::memory_order_relaxed);
    if (!registered) return false;
    if (now != generation) {
      generation = now;
      used = kSize;
    }
    if (kSize - used < count) {
      size_t filled = 0;
      while (filled < kSize) {
        const ssize_t got = getrandom(bytes + filled, kSize - filled, 0);
        if (got < 0) {
          if (errno == EINTR) continue;
          return false;
        }
        filled += static_cast<size_t>(got);
      }
      used = 0;
    }
    std::memcpy(out, bytes + used, count);
    // Never hand out the same bytes twice.
    std::memset(bytes + used, 0, count);
    used += count;
    return true;
  }
};

}  // namespace

Uuid Uuid::random() {
  thread_local RandomPool pool;
  Uuid u;
  if (!pool.take(u.bytes.data(), u.bytes.size())) {
    uuid_generate_random(u.bytes.data());
    return u;
  }
  u.bytes[6] = static_cast<uint8_t>((u.bytes[6] & 0x0F) | 0x40);  // version 4
  u.bytes[8] = static_cast<uint8_t>((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return u;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
  if (text.size() != 36) return std::nullopt;
  // uuid_parse accepts exactly the 8-4-4-4-12 hex form.
  char buffer[37];
  for (size_t i = 0; i < 36; ++i) buffer[i] = text[i];
  buffer[36] = '\0';
  Uuid u;
  if (uuid_parse(buffer, u.bytes.data()) != 0) return std::nullopt;
  return u;
}

std::string Uuid::string() const {
  char buffer[37];
  uuid_unparse_upper(bytes.data(), buffer);
  return std::string(buffer, 36);
}

bool Uuid::isNil() const {
  return uuid_is_null(bytes.data()) != 0;
}

}  // namespace tavrin
