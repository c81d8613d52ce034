#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/song/TextLane.h"

namespace tavrin {

// Which chord lane a player's display reads.
enum class ChordSource { autoChoice, master, secondary, off };

const char* rawValue(ChordSource source);  // "auto", "master", "secondary", "off"
std::optional<ChordSource> chordSource(std::string_view raw);
const char* title(ChordSource source);

// Whether a secondary chords lane named `laneName` is meant for the player's
// part: equal names, or the part name continuing with a blank or a digit
// (a lane "Guitar" is for "Guitar 2" and "guitar2", not for "Guitarist").
bool secondaryLaneIsFor(std::string_view laneName, std::string_view part);

// The lane the player reads; none for `off`.
std::optional<TextLane> resolve(ChordSource source, const TextLane& master,
                                const std::optional<TextLane>& secondary, std::string_view part);

// One of the four raw values; any other text fails.
ChordSource decodeChordSource(const json::Reader& reader);
json::Value encode(ChordSource source);

}  // namespace tavrin
