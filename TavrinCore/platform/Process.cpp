#include "TavrinCore/platform/Process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace tavrin::process {

int32_t currentId() {
  return static_cast<int32_t>(::getpid());
}

bool isGone(int32_t pid) {
  // 0 and negative ids name process groups to kill(2), never one process.
  if (pid < 1) return false;
  // Signal 0 only asks whether the process could be signalled.
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return false;
  return errno == ESRCH;
}

}  // namespace tavrin::process
