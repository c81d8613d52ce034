#include "TavrinCore/players/Player.h"

#include "TavrinCore/platform/JsonRaw.h"
#include "TavrinCore/platform/JsonUuid.h"

namespace tavrin {

Player Player::decode(const json::Reader& reader) {
  Player player{.id = json::readId(reader), .fields = json::keptObject(reader)};
  player.fields.erase("id");
  return player;
}

json::Value Player::encode() const {
  json::Value out = fields.is_object() ? fields : json::Value::object();
  out["id"] = id.string();
  return out;
}

}  // namespace tavrin
