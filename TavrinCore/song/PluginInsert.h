#pragma once

#include <optional>
#include <string>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/PluginComponent.h"

namespace tavrin {

// One plug-in in the insert chain of a track or an FX channel. The engine
// keys the loaded plug-in by `id`.
struct PluginInsert {
  // The editors refuse a ninth insert on one chain; the reader does not.
  static constexpr size_t maxPerChain = 8;

  Uuid id;
  PluginComponent component;
  // The plug-in's saved state as the unit wrote it (a binary property list),
  // kept byte for byte.
  std::optional<std::string> state;
  // The insert passes its input through, delayed by the plug-in's latency.
  bool isBypassed = false;

  // "id" and "component" are required; "state" is Base64 text (text that is
  // not Base64 reads as no state, like a state the plug-in cannot read).
  static PluginInsert decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const PluginInsert&) const = default;
};

}  // namespace tavrin
