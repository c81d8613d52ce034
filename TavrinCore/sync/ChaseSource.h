#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tavrin {

// Which outside timecode the transport follows.
enum class ChaseSource { off, ltc, mtc };

inline constexpr std::array<ChaseSource, 3> kAllChaseSources = {ChaseSource::off, ChaseSource::ltc,
                                                                ChaseSource::mtc};

// "off", "ltc", "mtc".
const char* rawValue(ChaseSource source);
// Exactly the three raw values, case-sensitive.
std::optional<ChaseSource> chaseSource(std::string_view raw);
// "Off", "LTC", "MTC".
const char* label(ChaseSource source);

}  // namespace tavrin
