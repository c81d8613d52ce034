// Names found in a backup folder read as stamps ("2025-03-14 21.05.09"): a
// name that reads names a real moment, and that moment writes the same
// stamp again, in a fixed zone and in one with an offset.
#include <string>

#include "FuzzSupport.h"
#include "TavrinCore/platform/HostClock.h"
#include "TavrinCore/setlist/BackupStore.h"

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ManualClock clock;
  static BackupStore utc(600, 10, clock, TimeZone::utc());
  static BackupStore east(600, 10, clock, TimeZone::utcOffset(5 * 3600 + 1800));
  const std::string_view name = fuzz::text(data, size);
  for (const BackupStore* store : {&utc, &east}) {
    if (const auto date = store->parseStamp(name)) FUZZ_CHECK(store->stamp(*date) == name);
  }
  return 0;
}
