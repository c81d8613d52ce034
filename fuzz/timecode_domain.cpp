// A song's timecode domain as JSON. An accepted domain reads back equal from
// what it writes, song time zero shows its origin, and conversions answer at
// the ends of the time line.
#include <limits>
#include <optional>

#include "FuzzSupport.h"
#include "TavrinCore/sync/TimecodeDomain.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<TimecodeDomain> domain;
  try {
    const json::Value value = json::parse(fuzz::text(data, size));
    domain = TimecodeDomain::decode(json::Reader(value));
  } catch (const Error&) {
    return 0;
  }
  const json::Value written = domain->encode();
  FUZZ_CHECK(TimecodeDomain::decode(json::Reader(written)) == *domain);
  FUZZ_CHECK(domain->timecode(0) == domain->origin());
  FUZZ_CHECK(domain->seconds(domain->origin()) == 0);
  for (const double seconds :
       {-1.0, 1e-12, 0.5, 86400.0, 1e18, std::numeric_limits<double>::max(),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN()}) {
    const Timecode shown = domain->timecode(seconds);
    FUZZ_CHECK(shown.isValid());
    (void)domain->seconds(shown);
  }
  return 0;
}
