#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"
#include "TavrinCore/song/OutputRouting.h"
#include "TavrinCore/song/PluginInsert.h"

namespace tavrin {

// A return bus of the song: sends feed it, its own insert chain runs on the
// sum, and it plays at its return level on its output.
struct FXChannel {
  // The editors refuse a ninth FX channel; the reader does not.
  static constexpr size_t maxPerSong = 8;

  Uuid id;
  std::string name = "FX";
  std::vector<PluginInsert> inserts;
  // Clamped like a send level when read (-60...+6 dB).
  double levelDb = 0.0;
  OutputRouting output;  // inherit: the device's first pair
  bool isMuted = false;
  std::optional<int64_t> colorIndex;

  struct Routing {
    int64_t first = 0;
    int64_t count = 2;
    bool operator==(const Routing&) const = default;
  };
  Routing resolvedRouting() const;

  static FXChannel decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const FXChannel&) const = default;
};

}  // namespace tavrin
