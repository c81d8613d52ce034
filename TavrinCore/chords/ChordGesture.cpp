#include "TavrinCore/chords/ChordGesture.h"

namespace tavrin {

void ChordGesture::noteOn(int note, int64_t atNs) {
  if (!collecting) {
    collecting = true;
    startNs = atNs;
  }
  held.insert(note);
}

std::optional<ChordGesture::Taken> ChordGesture::noteOff(int note, int64_t /*atNs*/) {
  if (!held.contains(note)) return std::nullopt;
  std::optional<Taken> taken;
  if (collecting) {
    collecting = false;
    taken = Taken{std::vector<int>(held.begin(), held.end()), startNs};
  }
  held.erase(note);
  return taken;
}

void ChordGesture::reset() {
  held.clear();
  collecting = false;
}

}  // namespace tavrin
