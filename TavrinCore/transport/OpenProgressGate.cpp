#include "TavrinCore/transport/OpenProgressGate.h"

namespace tavrin {

OpenProgressGate::Action OpenProgressGate::handle(const OpenProgress& progress, int64_t nowNanos) {
  switch (progress.kind) {
    case OpenProgress::Kind::begin:
    case OpenProgress::Kind::end: {
      // A window left from a previous open goes away either way.
      const Action action = isShown ? Action::close() : Action::none();
      if (progress.kind == OpenProgress::Kind::begin) {
        startedAt = nowNanos;
      } else {
        startedAt.reset();
      }
      isShown = false;
      return action;
    }
    case OpenProgress::Kind::step:
      break;
  }
  if (!startedAt) return Action::none();  // a step outside an open
  if (isShown) return Action::update(progress);
  if (progress.isSlow || nowNanos - *startedAt > delayNanos) {
    isShown = true;
    return Action::show(progress);
  }
  return Action::none();
}

}  // namespace tavrin
