#pragma once

#include <cstdint>

// The processes of this machine, as far as this one may ask about them.
namespace tavrin::process {

// The id of this process.
int32_t currentId();
// True when no process with the id exists. A process of another user, which
// may not be signalled, counts as existing; 0 and negative ids (process
// groups to the system) are never gone.
bool isGone(int32_t pid);

}  // namespace tavrin::process
