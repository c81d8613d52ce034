#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "TavrinCore/setlist/SetlistRig.h"
#include "TavrinCore/song/OutputRouting.h"

namespace tavrin {

// The short stored texts of output choices ("clickOutput",
// "keyboardSoundOutput", "guideOutput", "outputPairGains"), so that every
// writer stores the same form and every reader accepts the same variations.
// None of them fails loudly: text that does not read gives nothing.

// A pair of device channels: the 0-based first channel and the count joined
// by a comma ("0,2" is outputs 1 and 2).
namespace ClickOutputCodec {
// The text for device channels; nothing for inherit.
std::optional<std::string> encode(const OutputRouting& routing);
// Device channels for exactly two readable numbers, first ≥ 0, count 1 or 2.
std::optional<OutputRouting> decode(std::string_view text);
}  // namespace ClickOutputCodec

// The spoken guide's output: "click" (it plays with the click) or a channel pair.
namespace GuideOutputCodec {
inline constexpr const char* withClick = "click";
std::string encode(const std::optional<OutputRouting>& routing);
// Nothing (with the click) for "click" and for any text that does not read.
std::optional<OutputRouting> decode(std::string_view text);
// How a show's rig stores it: (0, 0) for "with the click".
SetlistRig::Channels channels(const std::optional<OutputRouting>& routing);
}  // namespace GuideOutputCodec

// Master gain per output pair: "0:-3.0,2:1.5", keys ascending.
namespace OutputPairGainsCodec {
std::string encode(const std::map<int64_t, double>& gains);
// Unreadable items are skipped; a later item with the same key wins.
std::map<int64_t, double> decode(std::string_view text);
// A gain as stored: the shortest text that reads back to it, with at least
// one digit after the point ("0.0", "-3.0", "1.5").
std::string gainText(double db);
}  // namespace OutputPairGainsCodec

// A decimal integer: optional sign, one or more digits, nothing else, no
// overflow. Spaces and tabs around it are trimmed first.
std::optional<int64_t> readStoredInteger(std::string_view text);

}  // namespace tavrin
