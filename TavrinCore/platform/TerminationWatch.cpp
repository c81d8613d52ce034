#include "TavrinCore/platform/TerminationWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "TavrinCore/platform/Error.h"
#include "TavrinCore/platform/Texts.h"
#include "TavrinCore/platform/Thread.h"

namespace tavrin {

namespace {

sigset_t terminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  return set;
}

// Waits on the descriptors; -1 waits without end. Returns the index of the
// first readable one, or -1 on time-out.
int waitReadable(int first, int second, int timeoutMs) {
  pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    if (fds[0].revents) return 0;
    return 1;
  }
}

}  // namespace

void TerminationWatch::blockInThisThread() {
  const sigset_t set = terminationSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationWatch::TerminationWatch(Actions actions) : actions_(std::move(actions)) {
  const sigset_t set = terminationSet();
  signalFd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (signalFd_ < 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
    const int error = errno;
    if (signalFd_ >= 0) ::close(signalFd_);
    throw Error(
        fmt::format(fmt::runtime(texts::platform::kTerminationWatchFailed), std::strerror(error)));
  }
  thread_ = std::thread([this] { run(); });
}

TerminationWatch::~TerminationWatch() {
  const char stop = 's';
  [[maybe_unused]] const auto written = ::write(stopPipe_[1], &stop, 1);
  if (thread_.joinable()) thread_.join();
  ::close(signalFd_);
  ::close(stopPipe_[0]);
  ::close(stopPipe_[1]);
}

void TerminationWatch::run() {
  setCurrentThreadName("Tavrin signals");
  if (waitReadable(stopPipe_[0], signalFd_, -1) != 1) return;
  signalfd_siginfo info;
  [[maybe_unused]] const auto got = ::read(signalFd_, &info, sizeof(info));
  if (actions_.first) actions_.first();
  if (actions_.postQuit) actions_.postQuit();
  // The orderly quit ends the process meanwhile, unless the main thread hangs.
  const double grace = std::isfinite(actions_.graceSeconds) ? actions_.graceSeconds : 3.0;
  const int graceMs = static_cast<int>(std::clamp(grace, 0.0, 60.0) * 1000.0);
  if (waitReadable(stopPipe_[0], stopPipe_[0], graceMs) == 0) return;
  if (actions_.endNow)
    actions_.endNow();
  else
    ::_exit(0);
}

}  // namespace tavrin
