#pragma once

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/Uuid.h"

namespace tavrin {

// A band member or stage screen of a show. The show looks players up by id;
// every other field of the player object is kept as it was read and written
// back unchanged, so a show passes through this build without losing them.
struct Player {
  Uuid id = Uuid::random();
  // The player object's other keys ("id" left out).
  json::Value fields = json::Value::object();

  bool operator==(const Player&) const = default;

  static Player decode(const json::Reader& reader);
  json::Value encode() const;
};

}  // namespace tavrin
