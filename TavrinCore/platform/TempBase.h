#pragma once

#include <filesystem>

namespace tavrin {

// The private per-user base for temporary folders: $XDG_RUNTIME_DIR/tavrin
// when that exists and belongs to us, else "tavrin-<uid>" under $TMPDIR (or
// /tmp) when it is ours with mode 0700 (so later processes find it again),
// else a mkdtemp folder there with mode 0700. Names in the shared /tmp are predictable, so
// nothing is created there directly. Made once per process; throws Error
// when no private folder can be had.
const std::filesystem::path& privateTempBase();

}  // namespace tavrin
