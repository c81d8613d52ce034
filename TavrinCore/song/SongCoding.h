#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "TavrinCore/platform/Json.h"
#include "TavrinCore/platform/JsonUuid.h"
#include "TavrinCore/platform/Uuid.h"

// Small reading rules shared by every record of the song file: UUIDs, and the
// ranges that values from a file are brought into before any arithmetic sees
// them (a hand-edited or damaged file must never overflow a tick sum or turn
// an endless number into a frame count).
namespace tavrin::songcoding {

// Ticks beyond ±2^53 (billions of hours at any tempo) are no song; the limit
// keeps tick + 1, bar sums and tick-to-seconds conversions exact and in range.
inline constexpr int64_t kTickLimit = int64_t{1} << 53;
// Bars, beats, indices, counts and channel numbers.
inline constexpr int64_t kCountLimit = 1'000'000'000;
// Seconds on the song timeline (about 31 years).
inline constexpr double kSecondsLimit = 1e9;
// The fader of a track or group reaches +12 dB; a region's gain +6 dB.
inline constexpr double kMaxLevelDb = 12.0;
inline constexpr double kMinLevelDb = -60.0;
inline constexpr double kMaxGainDb = 6.0;
inline constexpr double kMinGainDb = -24.0;
// Count-in bars a song may have.
inline constexpr int64_t kMaxCountInBars = 16;

int64_t clampTick(int64_t tick);
int64_t clampCount(int64_t count);
// Not finite becomes 0; otherwise within ±kSecondsLimit.
double clampSeconds(double seconds);
// A level from a file never exceeds what the fader can set; an endless value
// takes the nearest end of the fader (JSON cannot hold it back otherwise).
double clampLevel(double db, double minDb, double maxDb);
// Shape -1...1 (not finite: 0); ring 0...1 (not finite: 0).
double shapeLimit(double shape);
double ringLimit(double ring);
// Saturating sum of two ticks.
int64_t addTicks(int64_t a, int64_t b);

// A UUID under a key: text in either case; other text fails with the decoder's
// message.
using json::optUuid;
using json::uuid;
Uuid uuid(const json::Reader& reader, std::string_view key);
// A missing id gets a new random one (regions, parts, markers, lanes).
Uuid uuidOrRandom(const json::Reader& reader, std::string_view key);

std::optional<int64_t> optTick(const json::Reader& reader, std::string_view key);
int64_t tick(const json::Reader& reader, std::string_view key);

}  // namespace tavrin::songcoding
