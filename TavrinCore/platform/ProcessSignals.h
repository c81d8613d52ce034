#pragma once

namespace tavrin {

// A file-size limit (RLIMIT_FSIZE) reached by a write must fail that one
// write with "File too large", not end the process in the middle of a show:
// the signal the system sends for it is ignored from the first call on.
// Leaves a handler someone else installed alone. Any thread.
void ignoreFileSizeSignal();

}  // namespace tavrin
