#include "TavrinCore/platform/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace tavrin {

void setCurrentThreadName(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void trySetCurrentThreadPriority(ThreadPriority priority) {
  if (priority == ThreadPriority::normal) return;
  if (priority == ThreadPriority::utility) {
    // Linux keeps a nice value per thread: yield to everything at normal
    // priority, the show above all. Refusal changes nothing worth telling.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    return;
  }
  const int low = sched_get_priority_min(SCHED_FIFO);
  const int high = sched_get_priority_max(SCHED_FIFO);
  sched_param param{};
  switch (priority) {
    case ThreadPriority::userInitiated:
      param.sched_priority = low + (high - low) / 4;
      break;
    case ThreadPriority::high:
      param.sched_priority = low + (high - low) / 2;
      break;
    default:
      param.sched_priority = low + (high - low) * 3 / 4;
      break;
  }
  // Refused without CAP_SYS_NICE or an rtprio limit: stay at normal priority.
  (void)pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

std::thread startThread(std::string name, ThreadPriority priority, std::function<void()> body) {
  return std::thread([name = std::move(name), priority, body = std::move(body)] {
    setCurrentThreadName(name);
    trySetCurrentThreadPriority(priority);
    body();
  });
}

}  // namespace tavrin
