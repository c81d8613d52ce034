#include "TavrinCore/chords/PlayerChordReading.h"

namespace tavrin {

ChordReading chordReading(const Player& player) {
  const auto it = player.fields.find("chordReading");
  if (it == player.fields.end() || !it->is_object()) return ChordReading::concert();
  return ChordReading::decode(json::Reader(*it, "chordReading"));
}

void setChordReading(Player& player, const ChordReading& reading) {
  if (!player.fields.is_object()) player.fields = json::Value::object();
  if (reading.isStandard())
    player.fields.erase("chordReading");
  else
    player.fields["chordReading"] = reading.encode();
}

}  // namespace tavrin
