// A show's timecode plan as JSON ("timecode" in the setlist). Any plan reads
// (unreadable keys take their defaults), writes what reads back equal, and
// gives every entry a stretch without undefined behaviour, also for song
// facts no real song has.
#include <limits>
#include <optional>
#include <vector>

#include "FuzzSupport.h"
#include "TavrinCore/sync/TimecodePlan.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<TimecodePlan> plan;
  try {
    const json::Value value = json::parse(fuzz::text(data, size));
    plan = TimecodePlan::decode(json::Reader(value));
  } catch (const Error&) {
    return 0;
  }
  const json::Value written = plan->encode();
  FUZZ_CHECK(TimecodePlan::decode(json::Reader(written)) == *plan);

  constexpr double kHuge = std::numeric_limits<double>::max();
  const std::vector<TimecodePlan::SongFacts> facts = {
      {212.5, 2.0},
      {0, 0},
      {-5, -1},
      {kHuge, kHuge},
      {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}};
  for (const TimecodeDomain& domain :
       {TimecodeDomain::defaultDomain(), TimecodeDomain{plan->rate, plan->startFrames}}) {
    for (int64_t entry = -1; entry <= static_cast<int64_t>(facts.size()); ++entry) {
      const auto stretch = plan->stretch(entry, domain, facts);
      (void)stretch.contains(stretch.firstFrame());
      (void)stretch.endFrame();
    }
  }
  return 0;
}
