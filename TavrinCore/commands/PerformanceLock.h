#pragma once

#include <unordered_set>

#include "TavrinCore/commands/CommandStateTypes.h"
#include "TavrinCore/commands/CommandVocabulary.h"

namespace tavrin {

// The stage-key lock: which commands still run while performance mode is on.
// A musician on stage must not reach the editor by a stray key, yet must keep
// the transport, the setlist, the modes and the band aids.
struct PerformanceLock {
  // The 82 commands that stay available.
  static const std::unordered_set<CommandID>& allowed();
  static bool allows(const CommandID& id, PerformanceKeys keys);
};

}  // namespace tavrin
