// A song's tempo map as JSON. An accepted map reads back equal from what it
// writes, and every conversion answers without undefined behaviour at the
// map's own event positions and at the ends of the time line.
#include <limits>
#include <optional>
#include <vector>

#include "FuzzSupport.h"
#include "TavrinCore/timebase/Quantization.h"
#include "TavrinCore/timebase/TempoMap.h"

using namespace tavrin;

namespace {

TempoMap read(std::string_view text) {
  const json::Value value = json::parse(text);
  return TempoMap::decode(json::Reader(value));
}

void convert(const TempoMap& map) {
  std::vector<int64_t> ticks = {0,
                                1,
                                TempoMap::maxTick - 1,
                                TempoMap::maxTick,
                                std::numeric_limits<int64_t>::min(),
                                std::numeric_limits<int64_t>::max()};
  for (const auto& e : map.tempoEvents()) {
    ticks.push_back(e.tick);
    ticks.push_back(e.tick + 1);
    if (e.rampTicks) ticks.push_back(e.tick + *e.rampTicks);
  }
  for (const auto& e : map.meterEvents()) ticks.push_back(map.tickAtBarIndex(e.barIndex));

  const Quantization grids[] = {Quantization::beat(), Quantization::bar(), Quantization::bars(7)};
  for (const int64_t tick : ticks) {
    const double seconds = map.seconds(tick);
    FUZZ_CHECK(seconds >= 0);
    (void)map.exactTick(seconds);
    (void)map.tickAtSeconds(seconds);
    const int64_t frame = map.frame(tick, 48000);
    (void)map.tickAtFrame(frame, 48000);
    (void)map.musicalPosition(frame, 44100);
    const MusicalPosition position = map.position(tick);
    (void)position.formatted();
    (void)map.tick(position.bar, position.beat, position.tick);
    (void)map.seconds(position.bar, position.beat);
    (void)map.frame(position.bar, position.beat, 96000);
    (void)map.tempo(tick);
    (void)map.meter(tick);
    (void)map.tickAtBarIndex(map.barIndex(tick));
    (void)map.minTempo(0, tick);
    for (const auto& grid : grids) {
      (void)map.nextLine(tick, grid);
      (void)map.snap(tick, grid);
    }
  }
  for (const double seconds :
       {0.0, 1e-9, 3600.0, 1e12, std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    (void)map.tickAtSeconds(seconds);
    (void)map.musicalPosition(seconds);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<TempoMap> map;
  try {
    map = read(fuzz::text(data, size));
  } catch (const Error&) {
    return 0;
  }
  const json::Value written = map->encode();
  const TempoMap again = TempoMap::decode(json::Reader(written));
  FUZZ_CHECK(again == *map);
  FUZZ_CHECK(again.encode() == written);
  convert(*map);
  return 0;
}
