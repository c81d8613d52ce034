#pragma once

#include <string>
#include <string_view>

#include "TavrinCore/chords/ChordCharacters.h"

namespace tavrin::chords {

// The chord grammar on a token already split into its characters, so that
// the rewriting operations split each token once.

// ChordText::isChordWord of `text`, whose characters are `chars`.
bool isChordWord(std::string_view text, CharSpan chars);
// The no-chord word "N.C." in any letter case.
bool isNoChordWord(std::string_view text);
// The normal form of a chord word other than "N.C.".
std::string normalWord(std::string_view token, CharSpan chars);

}  // namespace tavrin::chords
