#pragma once

#include <optional>

#include "TavrinCore/platform/Json.h"

namespace tavrin {

// The cached summary of an entry's song (key, tempo, signature, length,
// count-in, instruments, overlap), kept as read. A cache never makes an entry
// count as changed, so two boxes always compare equal.
struct GlanceBox {
  std::optional<json::Value> glance;

  bool operator==(const GlanceBox&) const { return true; }
};

}  // namespace tavrin
