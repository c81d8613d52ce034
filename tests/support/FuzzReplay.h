#pragma once

// Replays a fuzz target in the ordinary test run: every seed of its corpus,
// then a fixed number of deterministic mutations of them (byte flips,
// truncations, 32-bit word overwrites, appended seed words: the faults a
// network makes), under the test build's sanitizers. libFuzzer itself runs by
// hand (scripts/fuzz).

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrin::test {

using FuzzTarget = int (*)(const uint8_t*, size_t);

// Fails the test when the corpus fuzz/corpus/<name> is empty or missing.
void replayFuzzCorpus(const std::string& name, FuzzTarget target, int mutations = 20000,
                      unsigned seed = 2026);

}  // namespace tavrin::test
