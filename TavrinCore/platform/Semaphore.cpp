#include "TavrinCore/platform/Semaphore.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace tavrin {

Semaphore::Semaphore(unsigned initial) {
  // Fails only for a count above SEM_VALUE_MAX: a programming error.
  if (sem_init(&sem_, 0, initial) != 0) std::abort();
}

Semaphore::~Semaphore() {
  sem_destroy(&sem_);
}

void Semaphore::signal() noexcept {
  sem_post(&sem_);
}

bool Semaphore::tryTake() noexcept {
  while (sem_trywait(&sem_) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool Semaphore::wait(std::chrono::nanoseconds timeout) noexcept {
  if (timeout.count() <= 0) return tryTake();
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const long long total = static_cast<long long>(deadline.tv_nsec) + timeout.count() % 1000000000LL;
  deadline.tv_sec += static_cast<time_t>(timeout.count() / 1000000000LL + total / 1000000000LL);
  deadline.tv_nsec = static_cast<long>(total % 1000000000LL);
  while (sem_clockwait(&sem_, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void Semaphore::take() noexcept {
  while (sem_wait(&sem_) != 0) {
  }
}

}  // namespace tavrin
