#pragma once

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

// Part of a track's signal fed to an FX channel.
struct PluginSend {
  // The editors' range of a send level; the reader brings a file's value
  // into it as well, so a damaged file cannot feed a bus an endless gain.
  static constexpr double minLevelDb = -60.0;
  static constexpr double maxLevelDb = 6.0;

  Uuid fx;  // the receiving FX channel; may name none of the song's
  double levelDb = 0.0;
  bool preFader = false;
  bool isEnabled = true;

  static double clampLevel(double db);

  static PluginSend decode(const json::Reader& reader);
  json::Value encode() const;

  bool operator==(const PluginSend&) const = default;
};

}  // namespace tavrin
