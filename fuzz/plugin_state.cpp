// Plug-in state from song files: a binary property list that must be refused
// or read into values of the expected kinds, and whatever is read must write
// back into a state that reads as the same values.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/plugins/PluginState.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input = fuzz::text(data, size);
  const auto state = PluginState::read(input);
  if (state) {
    const auto again = PluginState::read(state->write());
    FUZZ_CHECK(again && *again == *state);
  }
  return 0;
}
