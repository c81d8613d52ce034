// Positions and lengths typed by people ("5 3 2", "5.3.2 10"), against a few
// tempo maps and sub-beat sizes chosen by the first input byte. A position or
// length that reads lies on the time line and prints as text that reads back
// to it.
#include <optional>
#include <vector>

#include "FuzzSupport.h"
#include "TavrinCore/timebase/PositionFormat.h"

using namespace tavrin;

namespace {

std::vector<TempoMap> makeMaps() {
  std::vector<TempoMap> maps;
  maps.push_back(TempoMap());
  // A ramp, a step, odd meters (7/8, then a 64th-note beat) and bar numbers
  // from 0.
  maps.push_back(
      TempoMap({TempoEvent{0, 96, 120, 7680}, TempoEvent{15360, 132.5, std::nullopt, std::nullopt}},
               {MeterEvent{0, Meter{4, 4}}, MeterEvent{8, Meter{7, 8}}, MeterEvent{9, Meter{5, 64}},
                MeterEvent{12, Meter{99, 1}}},
               0));
  if (auto negative = TempoMap::make({TempoEvent{0, 60, std::nullopt, std::nullopt}},
                                     {MeterEvent{0, Meter{3, 4}}}, -3))
    maps.push_back(*negative);
  return maps;
}

std::vector<PositionFormat> makeFormats() {
  std::vector<PositionFormat> formats;
  for (const int64_t subTicks : {0, 1, 7, 100, 120, 240, 960, 1000, 5000})
    for (const TempoMap& map : makeMaps()) formats.emplace_back(map, subTicks);
  return formats;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<PositionFormat> formats = makeFormats();
  if (size == 0) return 0;
  const PositionFormat& format = formats[data[0] % formats.size()];
  const std::string_view text = fuzz::text(data + 1, size - 1);

  if (const auto tick = format.tick(text)) {
    FUZZ_CHECK(*tick >= 0 && *tick <= TempoMap::maxTick);
    FUZZ_CHECK(format.tick(format.text(*tick)) == tick);
  }
  for (const int64_t from : {int64_t{0}, int64_t{3839}, int64_t{40000}, TempoMap::maxTick}) {
    if (const auto length = format.durationTicks(text, from)) {
      FUZZ_CHECK(*length >= 0 && *length <= TempoMap::maxTick);
      FUZZ_CHECK(format.durationTicks(format.durationText(*length, from), from) == length);
    }
  }
  return 0;
}
