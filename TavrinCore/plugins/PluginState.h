#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TavrinCore/platform/Lv2Host.h"

namespace tavrin {

// The stored form of a plug-in's state inside a song's insert: the plug-in's
// own saved values plus the values of its input controls, as a binary
// property list:
//   { "controls": { symbol: real, ... },
//     "values": [ { "key": text, "type": text, "flags": integer, "value": data }, ... ] }
// The bytes come from a song file, so reading is strict: a state over the
// size cap, or with any node of another kind than the one above, is refused
// whole and the plug-in keeps its default state.
struct PluginState {
  static constexpr size_t maxBytes = size_t{4} << 20;

  std::map<std::string, float> controls;
  std::vector<lv2::StateValue> values;

  static std::optional<PluginState> read(std::string_view bytes);
  std::string write() const;

  bool operator==(const PluginState&) const = default;
};

}  // namespace tavrin
