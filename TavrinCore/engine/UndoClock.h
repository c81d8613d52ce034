#pragma once

#include <cstdint>

namespace tavrin {

// The one counter that numbers undo steps across the process: the setlist's
// steps and the song editor's come from it, so the newer of two histories is
// the one whose last step has the larger serial. Any thread.
namespace UndoClock {

// Adds one and returns the new value (the first call returns 1).
int64_t next();

}  // namespace UndoClock

}  // namespace tavrin
