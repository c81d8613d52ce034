#include "TavrinCore/platform/ProcessSignals.h"

#include <csignal>

namespace tavrin {

void ignoreFileSizeSignal() {
  struct sigaction current {};
  if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
    signal(SIGXFSZ, SIG_IGN);
}

}  // namespace tavrin
