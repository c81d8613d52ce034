#include "TavrinCore/setlist/SongKeyLabel.h"

#include "TavrinCore/chords/ChordKey.h"
#include "TavrinCore/chords/SongKey.h"
#include "TavrinCore/setlist/Texts.h"

namespace tavrin {

std::string keyLabel(const Song& song) {
  if (song.key)
    if (auto key = SongKey::fromText(*song.key)) return key->title();
  std::vector<std::string> texts;
  texts.reserve(song.chords.regions.size());
  for (const auto& r : song.chords.regions) texts.push_back(r.text);
  if (auto guess = ChordKey::guess(texts)) return guess->title();
  return texts::setlist::kNoKey;
}

}  // namespace tavrin
