#include "TavrinCore/players/Player.h"

#include "TavrinCore/platform/JsonRaw.h"
#include "TavrinCore/platform/JsonUuid.h"

namespace tavrin {

Player Player::decode(const json::Reader& reader) {
  Player player{.id = json::readId(reader), .fields = json::keptObject(reader)};
  player.fields.erase("id");
  return player;
}

ChordReading Player::chordReading() const {
  const auto it = fields.find("chordReading");
  if (it == fields.end() || !it->is_object()) return ChordReading::concert();
  return ChordReading::decode(json::Reader(*it, "chordReading"));
}

void Player::setChordReading(const ChordReading& reading) {
  if (reading.isStandard())
    fields.erase("chordReading");
  else
    fields["chordReading"] = reading.encode();
}

json::Value Player::encode() const {
  json::Value out = fields.is_object() ? fields : json::Value::object();
  out["id"] = id.string();
  return out;
}

}  // namespace tavrin
